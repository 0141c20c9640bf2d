// Reading and writing the bridge's large JSON bodies: parse_json_text and
// to_json_text against nlohmann's parse and dump, both timed in the same run.
//
//   json_text_bench [rounds per measurement, default 5]
//
// Prints, for 1 MB and 16 MB bodies holding one long string and holding a
// realistic mix of records, each side's best time and the ratio
// (nlohmann time / fast time): 4 means four times faster.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/json_text.h"

namespace {

using lomis::OrderedJson;

// A file's text as the page sends it: long plain lines, a few escapes and some
// characters beyond ASCII.
std::string long_string_body(std::size_t size) {
  std::string body = "{\"path\":\"/home/user/report.txt\",\"contents\":\"";
  while (body.size() < size) {
    body += "The quarterly figures were reviewed by the committee and approved without changes. ";
    body += "Caf\xC3\xA9 \xE2\x82\xAC 12,50 \\\"draft\\\"\\n";
  }
  body += "\"}";
  return body;
}

// A list of records as an application's state or query results look.
std::string mixed_body(std::size_t size) {
  std::string body = "{\"kind\":\"records\",\"items\":[";
  for (int id = 0; body.size() < size; ++id) {
    if (id > 0) body += ',';
    body += "{\"id\":" + std::to_string(id) + ",\"name\":\"Item number " + std::to_string(id) +
            "\",\"price\":" + std::to_string(id % 1000) + ".25,\"ratio\":0.3333333333333333,\"active\":" +
            (id % 3 == 0 ? "true" : "false") + ",\"owner\":null,\"tags\":[\"alpha\",\"beta\",\"g\xC3\xA4mma\"]," +
            "\"note\":\"line one\\nline two \\\"quoted\\\"\",\"position\":{\"x\":" + std::to_string(id * 7) +
            ",\"y\":-" + std::to_string(id) + "}}";
  }
  body += "]}";
  return body;
}

template <class Work>
double best_ms(int rounds, Work work) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  return best;
}

void measure(const char* name, const std::string& text, int rounds) {
  std::size_t sink = 0;
  const double nlohmann_parse = best_ms(rounds, [&] { sink += OrderedJson::parse(text).size(); });
  const double fast_parse = best_ms(rounds, [&] { sink += lomis::parse_json_text(text).value().size(); });
  const OrderedJson value = lomis::parse_json_text(text).value();
  const double nlohmann_dump =
      best_ms(rounds, [&] { sink += value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace).size(); });
  const double fast_dump = best_ms(rounds, [&] { sink += lomis::to_json_text(value).size(); });
  if (sink == 0) std::abort();
  std::printf("%-22s %5.1f MB  read: nlohmann %8.2f ms, fast %8.2f ms, ratio %5.2f   "
              "write: nlohmann %8.2f ms, fast %8.2f ms, ratio %5.2f\n",
              name, static_cast<double>(text.size()) / (1 << 20), nlohmann_parse, fast_parse,
              nlohmann_parse / fast_parse, nlohmann_dump, fast_dump, nlohmann_dump / fast_dump);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  for (const std::size_t size : {std::size_t{1} << 20, std::size_t{16} << 20}) {
    const char* label = size == (std::size_t{1} << 20) ? "1 MB" : "16 MB";
    measure((std::string("long string, ") + label).c_str(), long_string_body(size), rounds);
    measure((std::string("mixed records, ") + label).c_str(), mixed_body(size), rounds);
  }
  return 0;
}
