/*
 * Serves a fixed set of HTML pages for end-to-end tests from a table keyed by path, and
 * acknowledges the report requests those pages make. The top page and its iframe each fetch a
 * /report URL carrying the JSON of window.initOrder. The picker page reports file input changes
 * and cancels in the same way. serve_test_page is the handler given to the loopback server, so it
 * runs on server threads and only reads the table.
 */
#include "test_pages.h"

#include <map>
#include <string>

namespace lomis::testing {
namespace {

constexpr const char* kInitScriptReport = R"(
  fetch('/report/WHERE?order=' + encodeURIComponent(JSON.stringify(window.initOrder === undefined ? null : window.initOrder)));
)";

std::string report_script(const std::string& where) {
  std::string script = kInitScriptReport;
  // Only the first WHERE is replaced, and 5 is its length.
  script.replace(script.find("WHERE"), 5, where);
  return "<script>" + script + "</script>";
}

const std::map<std::string, std::string>& pages() {
  // A function-local static is built once, on first use, and C++ makes that initialisation
  // thread-safe, which matters because server threads call this concurrently.
  static const std::map<std::string, std::string> table = {
      {"/", "<!doctype html><html><head>" + report_script("top") +
                "<title>top</title></head><body><iframe src=\"/frame\"></iframe></body></html>"},
      {"/frame", "<!doctype html><html><head>" + report_script("frame") + "</head><body>frame</body></html>"},
      {"/plain", "<!doctype html><html><head><title>plain</title></head><body>plain</body></html>"},
      {"/picker", R"(<!doctype html><html><head><title>picker</title></head><body>
<input id="many" type="file" multiple>
<input id="one" type="file">
<script>
for (const input of document.querySelectorAll('input')) {
  input.addEventListener('change', () => {
    const names = Array.from(input.files, (file) => file.name).join('|');
    fetch('/report/files?input=' + input.id + '&names=' + encodeURIComponent(names));
  });
  input.addEventListener('cancel', () => fetch('/report/cancel?input=' + input.id));
}
</script></body></html>)"},
  };
  return table;
}

}  // namespace

HttpResponse serve_test_page(const HttpRequest& request) {
  // Report URLs get an empty 204 whatever their query. Other paths are looked up without their
  // query, so a query string does not change which page is served.
  if (request.path.starts_with("/report/")) return HttpResponse{204, "text/plain", ""};
  auto page = pages().find(request.path);
  if (page == pages().end()) return HttpResponse{404, "text/plain", "not found"};
  return HttpResponse{200, "text/html; charset=utf-8", page->second};
}

}  // namespace lomis::testing
