#include "base/glob.h"

#include <optional>
#include <string>

#include "base/utf8.h"

namespace lomis {
namespace {

class Compiler {
 public:
  explicit Compiler(std::string_view pattern) : pattern_(pattern) {}

  bool at_end() const { return pos_ >= pattern_.size(); }
  char peek() const { return pattern_[pos_]; }
  size_t pos() const { return pos_; }
  void skip() { ++pos_; }

  char32_t take_char() {
    const Utf8Char c = next_utf8_char(pattern_, pos_);
    pos_ += c.length;
    return c.value;
  }

  // A character inside "[...]", backslash-escaped or not; nothing when the
  // pattern ends first.
  std::optional<char32_t> take_class_member() {
    if (!at_end() && peek() == '\\') skip();
    if (at_end()) return std::nullopt;
    return take_char();
  }

  std::string_view slice(size_t from) const { return pattern_.substr(from, pos_ - from); }

 private:
  std::string_view pattern_;
  size_t pos_ = 0;
};

}  // namespace

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  GlobPattern glob;
  Compiler in(pattern);
  while (!in.at_end()) {
    const char c = in.peek();
    if (c == '*') {
      in.skip();
      // "**" means what "*" means; one token keeps the matcher's retries short.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Kind::AnyRun) glob.tokens_.push_back({Kind::AnyRun});
    } else if (c == '?') {
      in.skip();
      glob.tokens_.push_back({Kind::AnyChar});
    } else if (c == '\\') {
      in.skip();
      if (in.at_end()) return fail("glob pattern ends with a lone '\\'");
      glob.tokens_.push_back({Kind::Literal, in.take_char()});
    } else if (c == '[') {
      const size_t start = in.pos();
      const std::string unclosed = "unclosed '[' at offset " + std::to_string(start) + " in glob pattern";
      in.skip();
      Token token{Kind::Class};
      if (!in.at_end() && (in.peek() == '!' || in.peek() == '^')) {
        token.negated = true;
        in.skip();
      }
      bool first = true;
      while (true) {
        if (in.at_end()) return fail(unclosed);
        if (in.peek() == ']' && !first) {
          in.skip();
          break;
        }
        first = false;
        const size_t member_start = in.pos();
        const auto low = in.take_class_member();
        if (!low) return fail(unclosed);
        auto high = low;
        // "-" right before the closing "]" is a member, not a range.
        if (!in.at_end() && in.peek() == '-' && in.pos() + 1 < pattern.size() && pattern[in.pos() + 1] != ']') {
          in.skip();
          high = in.take_class_member();
          if (!high) return fail(unclosed);
          if (*high < *low) {
            return fail("invalid range '" + std::string(in.slice(member_start)) + "' in glob pattern");
          }
        }
        token.ranges.emplace_back(*low, *high);
      }
      glob.tokens_.push_back(std::move(token));
    } else {
      glob.tokens_.push_back({Kind::Literal, in.take_char()});
    }
  }
  return glob;
}

bool GlobPattern::token_matches(const Token& token, char32_t c) {
  switch (token.kind) {
    case Kind::Literal:
      return token.literal == c;
    case Kind::AnyChar:
      return true;
    case Kind::Class: {
      bool in_class = false;
      for (const auto& [low, high] : token.ranges) in_class = in_class || (c >= low && c <= high);
      return in_class != token.negated;
    }
    case Kind::AnyRun:
      return false;
  }
  return false;
}

// Every token but "*" takes exactly one character, so on a mismatch it is
// enough to let the latest "*" take one more character and retry from there:
// whatever an earlier "*" could take, the latest one can take as well. Each
// retry moves that "*" one character on and costs at most one pass over the
// tokens, so the work stays within tokens times characters.
bool GlobPattern::matches(std::string_view text) const {
  size_t token = 0;
  size_t pos = 0;
  size_t star_token = tokens_.size();  // none yet
  size_t star_pos = 0;
  while (pos < text.size()) {
    if (token < tokens_.size() && tokens_[token].kind == Kind::AnyRun) {
      star_token = token++;
      star_pos = pos;
      continue;
    }
    const Utf8Char c = next_utf8_char(text, pos);
    if (token < tokens_.size() && token_matches(tokens_[token], c.value)) {
      ++token;
      pos += c.length;
      continue;
    }
    if (star_token == tokens_.size()) return false;
    token = star_token + 1;
    star_pos += next_utf8_char(text, star_pos).length;
    pos = star_pos;
  }
  while (token < tokens_.size() && tokens_[token].kind == Kind::AnyRun) ++token;
  return token == tokens_.size();
}

bool glob_match(std::string_view pattern, std::string_view text) {
  const auto glob = GlobPattern::compile(pattern);
  return glob.has_value() && glob->matches(text);
}

}  // namespace lomis
