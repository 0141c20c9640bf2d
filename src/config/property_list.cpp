/*
 * Parses the XML form of a property list into ordered JSON with a small hand-written reader.
 * parse_property_list drops a byte-order mark and refuses the binary form and non-UTF-8 text. It
 * then expects one <plist> holding one value, followed only by white space, comments or
 * declarations. Reader hands out one tag at a time and the character data of leaf elements. value
 * dispatches on the tag name and recurses through dict and array, with a depth counter capped at
 * kMaxDepth.
 */
#include "config/property_list.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "base/utf8.h"

namespace lomis {

namespace {

Error invalid(const std::string& what) { return Error{"invalid property list: " + what}; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Walks the text one encoded character at a time. A single invalid sequence rejects the whole
// document, so no later step sees malformed UTF-8.
bool is_utf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    Utf8Char c = next_utf8_char(text, pos);
    if (!c.valid) return false;
    pos += c.length;
  }
  return true;
}

// One tag as tag() reads it: only the name up to the first white space is kept, and attributes are
// dropped.
struct Tag {
  std::string name;
  bool closing = false;
  bool empty = false;  // <name/>
};

// A cursor over the document that knows just enough XML for property lists: tags without
// attributes that matter, character data with entities, comments, processing
// instructions and the document type declaration.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Skips white space, comments, processing instructions and declarations.
  Status skip_misc() {
    // Loops because these items may follow one another in any order, such as a declaration after a
    // comment. It returns with pos_ on the first other character, or at the end.
    while (true) {
      while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
      if (starts("<!--")) {
        if (auto status = skip_past("-->", "unterminated comment"); !status) return status;
      } else if (starts("<?")) {
        if (auto status = skip_past("?>", "unterminated processing instruction"); !status) return status;
      } else if (starts("<!")) {
        if (auto status = skip_declaration(); !status) return status;
      } else {
        return {};
      }
    }
  }

  Result<Tag> tag() {
    if (auto status = skip_misc(); !status) return std::unexpected(status.error());
    if (pos_ >= text_.size()) return std::unexpected(invalid("unexpected end of document"));
    if (text_[pos_] != '<') return std::unexpected(invalid("expected a tag at offset " + std::to_string(pos_)));
    size_t end = text_.find('>', pos_);
    if (end == std::string_view::npos) return std::unexpected(invalid("unterminated tag"));
    // Everything between '<' and the first '>' is the tag; attributes after the name are read past
    // and dropped.
    std::string_view inside = text_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    Tag tag;
    // A leading slash marks a closing tag and a trailing one an empty element; "<true/>" gives the
    // name "true" with empty set.
    if (!inside.empty() && inside.front() == '/') {
      tag.closing = true;
      inside.remove_prefix(1);
    }
    if (!inside.empty() && inside.back() == '/') {
      tag.empty = true;
      inside.remove_suffix(1);
    }
    // The name runs to the first white space, so "<plist version="1.0">" gives "plist".
    size_t name_end = 0;
    while (name_end < inside.size() && !is_space(inside[name_end])) ++name_end;
    tag.name = std::string(inside.substr(0, name_end));
    if (tag.name.empty()) return std::unexpected(invalid("a tag without a name"));
    return tag;
  }

  // The character data up to the closing tag of `name`, entities decoded.
  Result<std::string> text_until_close(const std::string& name) {
    // Only the exact text "</name>" ends the data. "</string >" with a space is not recognised as
    // a close and fails below as an unexpected tag.
    std::string closing = "</" + name + ">";
    std::string out;
    while (true) {
      if (pos_ >= text_.size()) return std::unexpected(invalid("missing " + closing));
      if (starts(closing)) {
        pos_ += closing.size();
        return out;
      }
      if (starts("<!--")) {
        if (auto status = skip_past("-->", "unterminated comment"); !status) return std::unexpected(status.error());
        continue;
      }
      // CDATA content is copied verbatim, with no entity decoding. 9 is the length of "<![CDATA["
      // and 3 the length of "]]>".
      if (starts("<![CDATA[")) {
        size_t end = text_.find("]]>", pos_);
        if (end == std::string_view::npos) return std::unexpected(invalid("unterminated CDATA section"));
        out.append(text_.substr(pos_ + 9, end - pos_ - 9));
        pos_ = end + 3;
        continue;
      }
      char c = text_[pos_];
      // Any other tag inside a leaf is an error, so leaf elements hold character data only.
      if (c == '<') return std::unexpected(invalid("unexpected tag inside <" + name + ">"));
      if (c == '&') {
        if (auto status = entity(out); !status) return std::unexpected(status.error());
        continue;
      }
      out.push_back(c);
      ++pos_;
    }
  }

  // Errors from skip_misc are dropped here. An unterminated comment leaves pos_ at its start,
  // before the end, so the caller still sees content there.
  bool at_end() {
    (void)skip_misc();
    return pos_ >= text_.size();
  }

 private:
  bool starts(std::string_view prefix) const { return text_.substr(pos_).starts_with(prefix); }

  Status skip_past(std::string_view end, const char* error) {
    size_t found = text_.find(end, pos_);
    if (found == std::string_view::npos) return std::unexpected(invalid(error));
    pos_ = found + end.size();
    return {};
  }

  // <!DOCTYPE ...> may hold an internal subset in brackets.
  Status skip_declaration() {
    // Starts after "<!" and counts brackets, so a '>' inside the internal subset, as in <!DOCTYPE
    // a [<!ENTITY b "c">]>, does not end the declaration. A '>' ends it only at depth zero or
    // below.
    int depth = 0;
    for (size_t i = pos_ + 2; i < text_.size(); ++i) {
      if (text_[i] == '[') ++depth;
      if (text_[i] == ']') --depth;
      if (text_[i] == '>' && depth <= 0) {
        pos_ = i + 1;
        return {};
      }
    }
    return std::unexpected(invalid("unterminated declaration"));
  }

  Status entity(std::string& out) {
    size_t end = text_.find(';', pos_);
    // end - pos_ counts the '&' too, so the name may hold at most 11 characters. "&#x10FFFF;"
    // gives 9 and passes; longer runs are refused.
    if (end == std::string_view::npos || end - pos_ > 12) return std::unexpected(invalid("unterminated entity"));
    std::string_view name = text_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity_name, value] : kNamed) {
      if (name == entity_name) {
        out.push_back(value);
        return {};
      }
    }
    // Numeric references are decimal, or hexadecimal after "x" or "X"; "&#x41;" parses 0x41 and
    // appends that single byte.
    if (name.starts_with('#')) {
      std::string_view digits = name.substr(1);
      int base = 10;
      if (digits.starts_with('x') || digits.starts_with('X')) {
        digits.remove_prefix(1);
        base = 16;
      }
      uint32_t code = 0;
      auto [end_ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, base);
      // Zero, values above 0x10FFFF and the surrogate range 0xD800 to 0xDFFF are refused. What
      // remains are code points that append_utf8 can encode as characters other than NUL.
      bool valid = !digits.empty() && error == std::errc() && end_ptr == digits.data() + digits.size() && code != 0 &&
                   code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
      if (!valid) return std::unexpected(invalid("bad character reference &" + std::string(name) + ";"));
      append_utf8(out, code);
      return {};
    }
    return std::unexpected(invalid("unknown entity &" + std::string(name) + ";"));
  }

  // Encodes by range: one byte below 0x80, two below 0x800, three below 0x10000, otherwise four.
  // For example, 0xE9 becomes the two bytes 0xC3 0xA9.
  static void append_utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  // A view into the caller's text, which must outlive the Reader.
  std::string_view text_;
  size_t pos_ = 0;
};

// Deep enough for any real Info.plist, shallow enough that a hostile file cannot exhaust
// the stack.
constexpr int kMaxDepth = 64;

// Declared ahead because dict and array call it for their items and it calls them back.
Result<OrderedJson> value(Reader& reader, const Tag& open, int depth);

// An empty element such as <string/> gives the empty text without reading further.
Result<std::string> leaf_text(Reader& reader, const Tag& open) {
  if (open.empty) return std::string();
  return reader.text_until_close(open.name);
}

// Accepts surrounding white space, an optional sign and a "0x" prefix. Non-negative values stay
// unsigned up to 2^64 - 1, while negative ones must fit int64. "-9223372036854775808" has
// magnitude INT64_MAX + 1 and maps straight to INT64_MIN, because negating that magnitude as an
// int64 would overflow.
Result<OrderedJson> integer(const std::string& text) {
  std::string_view digits = text;
  while (!digits.empty() && is_space(digits.front())) digits.remove_prefix(1);
  while (!digits.empty() && is_space(digits.back())) digits.remove_suffix(1);
  bool negative = digits.starts_with('-');
  if (negative || digits.starts_with('+')) digits.remove_prefix(1);
  int base = 10;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    digits.remove_prefix(2);
    base = 16;
  }
  uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::unexpected(invalid("bad integer \"" + text + "\""));
  }
  if (!negative) return OrderedJson(magnitude);
  if (magnitude > uint64_t(INT64_MAX) + 1) return std::unexpected(invalid("integer out of range \"" + text + "\""));
  return OrderedJson(magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude));
}

// Unlike integer, the whole text must be the number with no surrounding white space. The
// finiteness test refuses "inf" and "nan", which JSON numbers cannot hold.
Result<OrderedJson> real(const std::string& text) {
  double number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(number)) {
    return std::unexpected(invalid("bad real \"" + text + "\""));
  }
  return OrderedJson(number);
}

// Reads a <key> and then one value, repeatedly, until </dict>. <key/> gives the empty key, and a
// repeated key replaces the earlier value.
Result<OrderedJson> dict(Reader& reader, int depth) {
  OrderedJson object = OrderedJson::object();
  while (true) {
    auto key_tag = reader.tag();
    if (!key_tag) return std::unexpected(key_tag.error());
    if (key_tag->closing && key_tag->name == "dict") return object;
    if (key_tag->closing || key_tag->name != "key") return std::unexpected(invalid("expected <key> in <dict>"));
    auto key = leaf_text(reader, *key_tag);
    if (!key) return std::unexpected(key.error());
    auto value_tag = reader.tag();
    if (!value_tag) return std::unexpected(value_tag.error());
    // A closing tag where a value should be, as in <key>a</key></dict>, is reported with the key's
    // text.
    if (value_tag->closing) return std::unexpected(invalid("key \"" + *key + "\" has no value"));
    auto item = value(reader, *value_tag, depth + 1);
    if (!item) return std::unexpected(item.error());
    object[*key] = std::move(*item);
  }
}

Result<OrderedJson> array(Reader& reader, int depth) {
  OrderedJson items = OrderedJson::array();
  while (true) {
    auto item_tag = reader.tag();
    if (!item_tag) return std::unexpected(item_tag.error());
    if (item_tag->closing && item_tag->name == "array") return items;
    // A closing tag other than </array>, such as a stray </dict>, ends the parse with an error
    // instead of closing the wrong container.
    if (item_tag->closing) return std::unexpected(invalid("unexpected </" + item_tag->name + "> in <array>"));
    auto item = value(reader, *item_tag, depth + 1);
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
  }
}

Result<OrderedJson> value(Reader& reader, const Tag& open, int depth) {
  // depth is 0 for the plist's top value and grows by one per enclosing dict or array. A value at
  // depth 65 is refused before any further recursion.
  if (depth > kMaxDepth) return std::unexpected(invalid("nested too deeply"));
  const std::string& name = open.name;
  if (name == "dict") return open.empty ? OrderedJson::object() : dict(reader, depth);
  if (name == "array") return open.empty ? OrderedJson::array() : array(reader, depth);
  // <true/> and <false/> take their value from the name. In the non-empty form the text is read
  // only to move past the closing tag and is otherwise ignored.
  if (name == "true" || name == "false") {
    if (!open.empty) {
      auto text = leaf_text(reader, open);
      if (!text) return std::unexpected(text.error());
    }
    return OrderedJson(name == "true");
  }
  auto text = leaf_text(reader, open);
  if (!text) return std::unexpected(text.error());
  // A date is kept as its text, with no check of its form.
  if (name == "string" || name == "date") return OrderedJson(*text);
  if (name == "integer") return integer(*text);
  if (name == "real") return real(*text);
  // Base64 data only loses its white space; the remaining characters are neither checked nor
  // decoded.
  if (name == "data") {
    std::string packed;
    for (char c : *text) {
      if (!is_space(c)) packed.push_back(c);
    }
    return OrderedJson(packed);
  }
  return std::unexpected(invalid("unknown element <" + name + ">"));
}

}  // namespace

Result<OrderedJson> parse_property_list(std::string_view xml) {
  // A binary list starts with "bplist" and is refused outright, rather than reported as bad XML.
  if (xml.starts_with("bplist")) return std::unexpected(invalid("the binary form is not supported"));
  // The three bytes of a UTF-8 byte-order mark are dropped before the UTF-8 check and parsing.
  if (xml.starts_with("\xEF\xBB\xBF")) xml.remove_prefix(3);
  if (!is_utf8(xml)) return std::unexpected(invalid("not UTF-8 text"));
  Reader reader(xml);
  // The first tag after any prolog, comments or DOCTYPE must open <plist>; attributes such as
  // version are ignored.
  auto root = reader.tag();
  if (!root) return std::unexpected(root.error());
  if (root->closing || root->name != "plist") return std::unexpected(invalid("the document is not a <plist>"));
  if (root->empty) return std::unexpected(invalid("<plist> holds no value"));
  auto top = reader.tag();
  if (!top) return std::unexpected(top.error());
  if (top->closing) return std::unexpected(invalid("<plist> holds no value"));
  auto result = value(reader, *top, 0);
  if (!result) return result;
  // After the single value the next tag must be </plist>, so a second value, such as two <dict>s,
  // is refused.
  auto close = reader.tag();
  if (!close) return std::unexpected(close.error());
  if (!close->closing || close->name != "plist") return std::unexpected(invalid("<plist> holds more than one value"));
  // Only white space, comments, processing instructions and declarations may follow </plist>.
  if (!reader.at_end()) return std::unexpected(invalid("content after </plist>"));
  return result;
}

Result<OrderedJson> read_property_list(const std::filesystem::path& path) {
  // Read in binary mode so the bytes reach the parser unchanged.
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail("cannot read " + path.string());
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Only bad() signals a read error here; reaching the end of the file is not one.
  if (file.bad()) return fail("cannot read " + path.string());
  return parse_property_list(text);
}

}  // namespace lomis
