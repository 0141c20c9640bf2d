#pragma once
// Glob patterns over whole texts: URL scopes of the opener and window labels
// of the permission set.
//
//   *       any run of characters, "/" included, the empty run too
//   ?       exactly one character
//   [abc]   one character of the class; [a-z] ranges; [!a] or [^a] negates;
//           "]" right after "[", "[!" or "[^" is a member, and so is "-"
//           first or last
//   \c      the character c itself, outside and inside a class
//
// Matching is case-sensitive and by UTF-8 character, not by byte; a byte of
// broken UTF-8 counts as one character and matches only itself.
// A "[" without its closing "]", a trailing "\" and a reversed range such as
// [z-a] make the pattern invalid: compile() says why, and glob_match()
// matches nothing with it, so a mistyped allow entry grants nothing.
// Time is at most proportional to pattern length times text length.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace lomis {

class GlobPattern {
 public:
  static Result<GlobPattern> compile(std::string_view pattern);
  bool matches(std::string_view text) const;

 private:
  enum class Kind { Literal, AnyChar, AnyRun, Class };
  struct Token {
    Kind kind;
    char32_t literal = 0;                                // Literal
    std::vector<std::pair<char32_t, char32_t>> ranges;  // Class, inclusive bounds
    bool negated = false;                                // Class
  };

  static bool token_matches(const Token& token, char32_t c);

  std::vector<Token> tokens_;
};

bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace lomis
