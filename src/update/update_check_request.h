#pragma once
// Turning an endpoint of the settings into the request that asks it for a manifest.

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url.h"
#include "update/http_client_headers.h"
#include "update/update_check_context.h"

namespace lomis {

// Control bytes, DEL, "+" and every byte from 0x80 up become "%XX" (upper-case hex);
// so "1.2.3+7" becomes "1.2.3%2B7", which a server cannot misread as a blank.
std::string encode_version_for_url(std::string_view version_text);

// The endpoint with its {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}
// variables filled in, both where normalisation has percent-encoded the braces (in the
// path) and where it has kept them (in the query), then parsed again.
Result<Url> endpoint_request_url(const Url& endpoint, const UpdateCheckContext& context);

// The caller's headers, plus "Accept: application/json" when they have no Accept header.
HttpHeaders manifest_request_headers(const HttpHeaders& extra);

}  // namespace lomis
