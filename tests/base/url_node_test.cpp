// Our URL parser against Node's URL class on the same corpus: every input must
// give the same href, origin and parts, or fail in both.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "base/json.h"
#include "base/url.h"
#include "url_corpus.h"

namespace lomis {
namespace {

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

struct CommandOutput {
  int exit_status = -1;
  std::string text;
};

CommandOutput run_command(const std::string& command) {
  CommandOutput result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[65536];
  size_t read = 0;
  while ((read = fread(chunk, 1, sizeof chunk, pipe)) > 0) result.text.append(chunk, read);
  const int status = pclose(pipe);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// What Node reports for a URL, computed from ours in the same shape.
Json describe(const Result<Url>& url) {
  if (!url) return Json{{"failure", true}};
  const auto query = url->query();
  const auto fragment = url->fragment();
  return Json{
      {"href", url->href()},
      {"origin", url->origin().serialize()},
      {"protocol", url->scheme() + ":"},
      {"username", url->username()},
      {"password", url->password()},
      {"hostname", url->host()},
      {"port", url->port() ? std::to_string(*url->port()) : ""},
      {"pathname", url->pathname()},
      {"search", query && !query->empty() ? "?" + *query : ""},
      {"hash", fragment && !fragment->empty() ? "#" + *fragment : ""},
  };
}

Result<Url> parse_case(const url_corpus::UrlCase& one) {
  if (!one.base) return Url::parse(one.input);
  auto base = Url::parse(*one.base);
  if (!base) return std::unexpected(base.error());
  return Url::parse(one.input, &*base);
}

TEST(UrlNodeTest, AgreesWithNodeOnTheWholeCorpus) {
  const std::vector<url_corpus::UrlCase> corpus = url_corpus::corpus();
  const auto corpus_path =
      std::filesystem::temp_directory_path() / ("lomis_url_corpus_" + std::to_string(getpid()) + ".jsonl");
  {
    std::ofstream file(corpus_path, std::ios::binary);
    for (const auto& one : corpus) {
      Json line{{"input", one.input}};
      if (one.base) line["base"] = *one.base;
      file << line.dump() << '\n';
    }
  }
  const std::string oracle = std::string(LOMIS_TEST_DATA_DIR) + "/url_oracle.js";
  const CommandOutput node = run_command("node " + shell_quote(oracle) + " " + shell_quote(corpus_path.string()));
  std::filesystem::remove(corpus_path);
  // A machine without Node cannot check this, and that must not pass unnoticed.
  ASSERT_EQ(node.exit_status, 0) << "running node failed (is Node.js installed?): " << node.text;

  std::istringstream lines(node.text);
  size_t agreed = 0;
  size_t index = 0;
  for (std::string line; std::getline(lines, line); ++index) {
    ASSERT_LT(index, corpus.size()) << "node printed more lines than there are cases";
    const auto& one = corpus[index];
    const Json expected = Json::parse(line);
    const Json actual = describe(parse_case(one));
    if (expected == actual) {
      ++agreed;
    } else {
      ADD_FAILURE() << "input " << Json(one.input).dump() << (one.base ? " base " + Json(*one.base).dump() : "")
                    << "\n  node:  " << expected.dump() << "\n  lomis: " << actual.dump();
    }
  }
  EXPECT_EQ(index, corpus.size()) << "node answered fewer cases than the corpus holds";
  std::printf("URL parser agrees with Node on %zu of %zu inputs\n", agreed, corpus.size());
}

}  // namespace
}  // namespace lomis
