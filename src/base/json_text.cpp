#include "base/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lomis {
namespace {

using error_handler_t = nlohmann::detail::error_handler_t;

// ---- Bytes shared by the reader and the writer ----------------------------

// A byte that ends a run of string bytes copied as they are: the quote, the
// backslash, a control character, or the first byte of a multi-byte sequence.
bool ends_plain_run(unsigned char byte) { return byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80; }

// The first byte in [p, end) that ends a plain run, or end. Long strings are
// almost all plain bytes, so they are looked at sixteen at a time.
const char* find_run_end(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed compare: bytes from 0x80 up are negative, so "< 0x20" also finds them.
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                      _mm_cmplt_epi8(bytes, space));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && !ends_plain_run(static_cast<unsigned char>(*p))) ++p;
  return p;
}

bool in_range(const char* p, unsigned char low, unsigned char high) {
  const auto byte = static_cast<unsigned char>(*p);
  return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence starting at p (whose first byte
// is 0x80 or above), or 0. Well-formed means what both nlohmann's reader and
// its writer accept: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8_sequence_length(const char* p, const char* end) {
  const auto first = static_cast<unsigned char>(*p);
  const std::ptrdiff_t left = end - p;
  if (first >= 0xC2 && first <= 0xDF) return left >= 2 && in_range(p + 1, 0x80, 0xBF) ? 2 : 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  std::size_t length = 0;
  if (first == 0xE0) {
    second_low = 0xA0;
    length = 3;
  } else if ((first >= 0xE1 && first <= 0xEC) || first == 0xEE || first == 0xEF) {
    length = 3;
  } else if (first == 0xED) {
    second_high = 0x9F;
    length = 3;
  } else if (first == 0xF0) {
    second_low = 0x90;
    length = 4;
  } else if (first >= 0xF1 && first <= 0xF3) {
    length = 4;
  } else if (first == 0xF4) {
    second_high = 0x8F;
    length = 4;
  } else {
    return 0;
  }
  if (left < static_cast<std::ptrdiff_t>(length) || !in_range(p + 1, second_low, second_high)) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!in_range(p + i, 0x80, 0xBF)) return 0;
  }
  return length;
}

// ---- Reader ---------------------------------------------------------------

// Deeper texts go to nlohmann, whose parser keeps its own stack on the heap;
// this reader recurses once per level.
constexpr std::size_t kFastReaderDepth = 128;

// Reads the shapes real bodies have. Whenever it is unsure (any error, a
// number it cannot convert exactly as nlohmann would, deep nesting) it gives
// up, and the whole text goes to nlohmann instead.
class FastReader {
 public:
  explicit FastReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // False when unsure.
  bool read_document(OrderedJson& out) {
    skip_whitespace();
    if (!read_value(out, 0)) return false;
    skip_whitespace();
    return p_ == end_;
  }

 private:
  void skip_whitespace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool read_value(OrderedJson& out, std::size_t depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return read_object(out, depth + 1);
      case '[':
        return read_array(out, depth + 1);
      case '"': {
        std::string text;
        if (!read_string(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        return read_literal("true", OrderedJson(true), out);
      case 'f':
        return read_literal("false", OrderedJson(false), out);
      case 'n':
        return read_literal("null", OrderedJson(nullptr), out);
      default:
        return read_number(out);
    }
  }

  bool read_literal(std::string_view word, OrderedJson value, OrderedJson& out) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    out = std::move(value);
    return true;
  }

  bool read_object(OrderedJson& out, std::size_t depth) {
    if (depth > kFastReaderDepth) return false;
    ++p_;
    out = OrderedJson::object();
    auto& members = out.get_ref<OrderedJson::object_t&>();
    skip_whitespace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    while (true) {
      if (p_ == end_ || *p_ != '"') return false;
      std::string key;
      if (!read_string(key)) return false;
      skip_whitespace();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skip_whitespace();
      OrderedJson value;
      if (!read_value(value, depth)) return false;
      // A repeated key keeps its first place and takes the last value, as in nlohmann.
      auto [member, inserted] = members.emplace(std::move(key), OrderedJson());
      member->second = std::move(value);
      skip_whitespace();
      if (p_ == end_) return false;
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
      skip_whitespace();
    }
  }

  bool read_array(OrderedJson& out, std::size_t depth) {
    if (depth > kFastReaderDepth) return false;
    ++p_;
    out = OrderedJson::array();
    auto& items = out.get_ref<OrderedJson::array_t&>();
    skip_whitespace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    while (true) {
      items.emplace_back();
      if (!read_value(items.back(), depth)) return false;
      skip_whitespace();
      if (p_ == end_) return false;
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;
      ++p_;
      skip_whitespace();
    }
  }

  // p_ is on the opening quote.
  bool read_string(std::string& out) {
    ++p_;
    const char* run = p_;
    while (true) {
      p_ = find_run_end(p_, end_);
      if (p_ == end_) return false;
      const auto byte = static_cast<unsigned char>(*p_);
      if (byte == '"') {
        out.append(run, p_);
        ++p_;
        return true;
      }
      if (byte >= 0x80) {
        const std::size_t length = utf8_sequence_length(p_, end_);
        if (length == 0) return false;
        p_ += length;
        continue;
      }
      if (byte != '\\') return false;  // a raw control character
      out.append(run, p_);
      ++p_;
      if (!read_escape(out)) return false;
      run = p_;
    }
  }

  // p_ is on the byte after the backslash.
  bool read_escape(std::string& out) {
    if (p_ == end_) return false;
    const char kind = *p_++;
    switch (kind) {
      case '"':
      case '\\':
      case '/':
        out.push_back(kind);
        return true;
      case 'b':
        out.push_back('\b');
        return true;
      case 'f':
        out.push_back('\f');
        return true;
      case 'n':
        out.push_back('\n');
        return true;
      case 'r':
        out.push_back('\r');
        return true;
      case 't':
        out.push_back('\t');
        return true;
      case 'u':
        return read_unicode_escape(out);
      default:
        return false;
    }
  }

  // Four hex digits after "\u", or -1.
  long read_hex4() {
    if (end_ - p_ < 4) return -1;
    long value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    return value;
  }

  // p_ is on the first hex digit; a lone surrogate of either half is an error.
  bool read_unicode_escape(std::string& out) {
    long code_point = read_hex4();
    if (code_point < 0) return false;
    if (code_point >= 0xDC00 && code_point <= 0xDFFF) return false;
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      const long low = read_hex4();
      if (low < 0xDC00 || low > 0xDFFF) return false;
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, static_cast<std::uint32_t>(code_point));
    return true;
  }

  static void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
      out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
      out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
  }

  bool skip_digits() {
    const char* start = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != start;
  }

  // nlohmann's classes: an integer with a minus sign that fits int64 is signed,
  // one without that fits uint64 is unsigned, and anything else is a double.
  // An integer beyond those types, or a double from_chars cannot give exactly
  // (out of range, so infinite or possibly rounded differently), is left to it.
  bool read_number(OrderedJson& out) {
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (!skip_digits()) {
      return false;
    }
    bool is_float = false;
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (!skip_digits()) return false;
      is_float = true;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!skip_digits()) return false;
      is_float = true;
    }
    if (is_float) {
      double value = 0;
      const auto [end, error] = std::from_chars(start, p_, value);
      if (error != std::errc() || end != p_ || !std::isfinite(value)) return false;
      out = value;
      return true;
    }
    if (negative) {
      std::int64_t value = 0;
      const auto [end, error] = std::from_chars(start, p_, value);
      if (error != std::errc() || end != p_) return false;
      out = value;
      return true;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(start, p_, value);
    if (error != std::errc() || end != p_) return false;
    out = value;
    return true;
  }

  const char* p_;
  const char* end_;
};

// The deepest nesting of brackets outside strings. Exact for valid texts; for
// invalid ones it only chooses how nlohmann is asked.
std::size_t bracket_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// Follows nlohmann's parse without building anything, to learn its error text
// for a text too deep to build.
class ErrorOnlySax {
 public:
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(OrderedJson::number_integer_t) { return true; }
  bool number_unsigned(OrderedJson::number_unsigned_t) { return true; }
  bool number_float(OrderedJson::number_float_t, const OrderedJson::string_t&) { return true; }
  bool string(OrderedJson::string_t&) { return true; }
  bool binary(OrderedJson::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(OrderedJson::string_t&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_text = error.what();
    return false;
  }

  std::string error_text;
};

Result<OrderedJson> parse_with_nlohmann(std::string_view text) {
  if (bracket_depth(text) > kJsonTextMaxDepth) {
    ErrorOnlySax sax;
    if (!OrderedJson::sax_parse(text, &sax) && !sax.error_text.empty()) return fail(sax.error_text);
    return fail("JSON text is nested deeper than " + std::to_string(kJsonTextMaxDepth) + " levels");
  }
  try {
    return OrderedJson::parse(text);
  } catch (const nlohmann::json::exception& error) {
    return fail(error.what());
  }
}

// ---- Writer ---------------------------------------------------------------

constexpr std::string_view kShortEscapes[] = {
    "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
    "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
    "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
    "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f",
};

// Appends text as a quoted JSON string, or appends nothing and returns false
// when it is not well-formed UTF-8: nlohmann's replacement of bad bytes with
// U+FFFD has rules of its own, so such strings are left to it.
bool append_quoted(std::string_view text, std::string& out) {
  const std::size_t mark = out.size();
  out.push_back('"');
  const char* p = text.data();
  const char* end = p + text.size();
  const char* run = p;
  while (true) {
    p = find_run_end(p, end);
    if (p == end) break;
    const auto byte = static_cast<unsigned char>(*p);
    if (byte >= 0x80) {
      const std::size_t length = utf8_sequence_length(p, end);
      if (length == 0) {
        out.resize(mark);
        return false;
      }
      p += length;
      continue;
    }
    out.append(run, p);
    if (byte == '"') {
      out.append("\\\"");
    } else if (byte == '\\') {
      out.append("\\\\");
    } else {
      out.append(kShortEscapes[byte]);
    }
    run = ++p;
  }
  out.append(run, end);
  out.push_back('"');
  return true;
}

// nlohmann's own text for one node, written straight into the output: floats
// (its own shortest form, and null for NaN and infinities), strings that are
// not well-formed UTF-8, binary and discarded values.
template <class J>
class NlohmannNodeWriter {
 public:
  explicit NlohmannNodeWriter(std::string& out)
      : serializer_(nlohmann::detail::output_adapter<char, std::string>(out), ' ', error_handler_t::replace) {}

  // The arguments of value.dump(-1, ' ', false, replace).
  void write(const J& value) { serializer_.dump(value, false, false, static_cast<unsigned int>(-1)); }

 private:
  nlohmann::detail::serializer<J> serializer_;
};

template <class Number>
void append_number(Number number, std::string& out) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  out.append(digits, result.ptr);
}

template <class J>
void append_value(const J& value, std::string& out, NlohmannNodeWriter<J>& nlohmann_writer) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      out += "null";
      return;
    case nlohmann::json::value_t::boolean:
      out += value.template get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::number_integer:
      append_number(value.template get<typename J::number_integer_t>(), out);
      return;
    case nlohmann::json::value_t::number_unsigned:
      append_number(value.template get<typename J::number_unsigned_t>(), out);
      return;
    case nlohmann::json::value_t::string:
      if (!append_quoted(value.template get_ref<const typename J::string_t&>(), out)) nlohmann_writer.write(value);
      return;
    case nlohmann::json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.template get_ref<const typename J::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        if (!append_quoted(key, out)) nlohmann_writer.write(J(key));
        out.push_back(':');
        append_value(member, out, nlohmann_writer);
      }
      out.push_back('}');
      return;
    }
    case nlohmann::json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const J& item : value.template get_ref<const typename J::array_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        append_value(item, out, nlohmann_writer);
      }
      out.push_back(']');
      return;
    }
    case nlohmann::json::value_t::number_float:
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
      nlohmann_writer.write(value);
      return;
  }
  nlohmann_writer.write(value);
}

template <class J>
std::string write_text(const J& value) {
  std::string out;
  NlohmannNodeWriter<J> nlohmann_writer(out);
  append_value(value, out, nlohmann_writer);
  return out;
}

}  // namespace

Result<OrderedJson> parse_json_text(std::string_view text) {
  try {
    OrderedJson value;
    if (FastReader(text).read_document(value)) return value;
    return parse_with_nlohmann(text);
  } catch (const std::bad_alloc&) {
    return fail("not enough memory to read the JSON text");
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}

std::string to_json_text(const Json& value) { return write_text(value); }

std::string to_json_text(const OrderedJson& value) { return write_text(value); }

}  // namespace lomis
