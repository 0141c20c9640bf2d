#pragma once
// The pages that end-to-end tests load from their loopback server.

#include "loopback_http_server.h"

namespace lomis::testing {

// "/"            reports, from its first script, what the init scripts left behind
//                (/report/top?order=...) and holds an iframe "/frame" that does the same
//                (/report/frame?order=...)
// "/plain"       an ordinary page
// "/picker"      file inputs "many" (multiple) and "one"; a choice is reported as
//                /report/files?input=<id>&names=<names joined by '|'>, a cancel as
//                /report/cancel?input=<id>
// "/report/..."  answered with 204
HttpResponse serve_test_page(const HttpRequest& request);

}  // namespace lomis::testing
