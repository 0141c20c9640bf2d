#pragma once
// The values the updater's page commands read and answer: header pairs, the update
// metadata and the download events sent over the progress channel.

#include <cstdint>
#include <optional>

#include "base/json.h"
#include "base/result.h"
#include "update/http_client_headers.h"
#include "update/update_offer.h"

namespace lomis {

// [[name, value], ...] as given; the error is the decoder's reason for a malformed list.
Result<HttpHeaders> header_pairs(const OrderedJson& value);
// Every header checked by the header rules; the error is the first one's.
Status validate_headers(const HttpHeaders& headers);

// {rid, currentVersion, version, date, body, rawJson}, in that order.
OrderedJson update_metadata(uint32_t rid, const UpdateOffer& offer);

// {"event": "Started", "data": {"contentLength": n or null}}, and so on.
OrderedJson download_started_event(std::optional<uint64_t> content_length);
OrderedJson download_progress_event(size_t chunk_length);
OrderedJson download_finished_event();

}  // namespace lomis
