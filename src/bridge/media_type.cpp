/*
 * Extracts the "type/subtype" essence of a Content-Type value with a small cursor, Reader, over
 * the text. media_type_essence reads a type token, a slash and a subtype token. It then requires
 * each remaining part to be a ";"-led parameter whose value is a token or a quoted string, and
 * returns nothing as soon as one is malformed.
 */
#include "bridge/media_type.h"

#include <cstring>

namespace lomis {
namespace {

// The HTTP token characters: letters, digits and these symbols; the '\0' test keeps strchr from
// matching the string's terminator.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  // Callers check at_end first; peek does no bounds check.
  char peek() const { return text_[pos_]; }
  bool take(char c) {
    if (at_end() || peek() != c) return false;
    ++pos_;
    return true;
  }
  void skip_blanks() {
    while (!at_end() && is_blank(peek())) ++pos_;
  }
  std::string_view token() {
    size_t start = pos_;
    while (!at_end() && is_token_char(peek())) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  // A quoted string with backslash escapes; false when it is not closed.
  bool quoted_string() {
    if (!take('"')) return false;
    while (!at_end()) {
      char c = text_[pos_++];
      if (c == '"') return true;
      // A backslash consumes the next character whatever it is, so an escaped quote does not close
      // the string.
      if (c == '\\') {
        if (at_end()) return false;
        ++pos_;
      }
    }
    return false;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<std::string> media_type_essence(std::string_view value) {
  Reader reader(value);
  reader.skip_blanks();
  std::string_view type = reader.token();
  if (type.empty() || !reader.take('/')) return std::nullopt;
  std::string_view subtype = reader.token();
  if (subtype.empty()) return std::nullopt;
  reader.skip_blanks();
  // After the subtype only blanks and parameters may follow: text/plain;;charset="utf-8" passes,
  // while "text/plain x" or "charset = utf-8" with blanks around "=" fails.
  while (!reader.at_end()) {
    if (!reader.take(';')) return std::nullopt;
    reader.skip_blanks();
    // Browsers and servers write a trailing or doubled ";"; it names no parameter.
    if (reader.at_end() || reader.peek() == ';') continue;
    if (reader.token().empty() || !reader.take('=')) return std::nullopt;
    if (!reader.at_end() && reader.peek() == '"') {
      if (!reader.quoted_string()) return std::nullopt;
    } else if (reader.token().empty()) {
      return std::nullopt;
    }
    reader.skip_blanks();
  }
  return lowered(type) + "/" + lowered(subtype);
}

}  // namespace lomis
