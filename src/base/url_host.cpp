/*
 * Parses and serializes URL hosts. parse_host chooses a path by the first byte and by whether the
 * scheme is special. Bracketed text goes through the IPv6 parser and back out in its shortest
 * form. Non-special hosts are checked for forbidden bytes and percent-encoded. Special hosts are
 * lower-cased directly, or, when they hold escapes, non-ASCII bytes or "xn--" labels,
 * percent-decoded and passed to domain_to_ascii; a domain whose last label is numeric must then
 * parse as an IPv4 address, which replaces it in dotted-decimal form. Every error message starts
 * "invalid URL: ".
 */
#include "base/url_host.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/url_idna.h"
#include "base/url_percent.h"

namespace lomis::url_detail {
namespace {

// Bytes no host may contain; opaque hosts are checked against this set alone.
constexpr bool is_forbidden_host_byte(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Built at compile time: the host set plus every C0 control, '%' and DEL, applied to domains.
constexpr std::array<bool, 256> kForbiddenInDomain = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    table[byte] = is_forbidden_host_byte(byte) || byte < 0x20 || byte == '%' || byte == 0x7F;
  }
  return table;
}();

bool has_forbidden_domain_byte(std::string_view text) {
  for (char c : text) {
    if (kForbiddenInDomain[static_cast<unsigned char>(c)]) return true;
  }
  return false;
}

// ---- IPv6 -------------------------------------------------------------------

using Ipv6Address = std::array<uint16_t, 8>;

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  size_t piece_index = 0;
  std::optional<size_t> compress;
  size_t pointer = 0;
  // at() gives -1 past the end, so every lookahead may read beyond the input without a separate
  // bounds check.
  auto at = [&](size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };

  // A leading "::", like any "::", advances piece_index by one, so it always stands for at least
  // one zero piece. compress marks where the pieces written after it start. Example: "::1" writes
  // 1 into piece 1, and the swap loop below moves it to piece 7.
  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (at(pointer) != -1) {
    // Nine pieces fail here, and so does a "::" after seven pieces, since it has pushed
    // piece_index to 8.
    if (piece_index == 8) return std::nullopt;
    if (at(pointer) == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    uint32_t value = 0;
    size_t length = 0;
    // At most four hex digits per piece; a fifth digit ends the run, and the check after the '.'
    // test then fails on it.
    while (length < 4 && is_ascii_hex_digit(at(pointer))) {
      value = value * 0x10 + static_cast<uint32_t>(hex_digit_value(at(pointer)));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      if (length == 0) return std::nullopt;
      // A '.' means the hex run was really the first decimal part of an embedded IPv4 address. The
      // pointer steps back to reread it, and there must be room for the two pieces that address
      // fills.
      pointer -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(pointer) != -1) {
        std::optional<uint32_t> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(at(pointer))) return std::nullopt;
        while (is_ascii_digit(at(pointer))) {
          const auto number = static_cast<uint32_t>(at(pointer) - '0');
          // A part may be 0 but may not start with 0 and continue, so "01" fails.
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      // A single trailing ':' fails; a "::" at the end is taken by the compress branch instead.
      if (at(pointer) == -1) return std::nullopt;
    } else if (at(pointer) != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Moves the pieces written after "::" to the end of the address, last one first, leaving zeros
    // in between. Example: "1::2" is written as 1,0,2,0,… and ends as 1,0,0,0,0,0,0,2.
    size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of two or more zero pieces is written as "::".
  size_t best_start = 8;
  // best_length starts at 1 so that a lone zero piece is never compressed, and the strict > keeps
  // the first of several equal runs.
  size_t best_length = 1;
  for (size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best_length) {
      best_start = i;
      best_length = end - i;
    }
    i = end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      // The piece before an inner run has already written its ':', so that run needs one more,
      // while a run at the start needs both. Examples: 1,0,0,0,0,0,0,2 gives "[1::2]", and all
      // zeros give "[::]".
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    const uint16_t piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (piece >> shift) & 0xF;
      // Leading zero digits are skipped, but the last digit always prints, so a zero piece reads
      // "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// ---- IPv4 -------------------------------------------------------------------

// Anything above 2^32 is kept as 2^32: no valid address has a part that large,
// and the exact value no longer matters.
constexpr uint64_t kTooLarge = uint64_t{1} << 32;

// A "0x" or "0X" prefix means hex, and a leading 0 followed by more digits means octal; "0x" alone
// reads as 0. Example: "0x7f" is 127, "010" is 8, and "09" fails because 9 is not an octal digit.
std::optional<uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char c : part) {
    unsigned digit = 0;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = static_cast<unsigned>(hex_digit_value(c));
    } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    // Saturating at kTooLarge keeps value * radix + digit within 64 bits, however long the input
    // is.
    value = std::min(value * radix + digit, kTooLarge);
  }
  return value;
}

std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      // There is always at least one part: "a." gives "a" and an empty part.
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// Whether the last label (ignoring one trailing dot) is a number, which makes
// the whole host an IPv4 address or an error.
bool ends_in_a_number(std::string_view domain) {
  std::string_view rest = domain;
  if (rest.ends_with('.')) {
    // Only one trailing dot is ignored, and "." alone is not a number.
    if (rest.size() == 1) return false;
    rest.remove_suffix(1);
  }
  const size_t dot = rest.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? rest : rest.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  // Example: "a.1" ends in a number, so the host must be IPv4, and it then fails on "a". "0x" also
  // counts, since it parses as 0.
  return all_digits || parse_ipv4_number(last).has_value();
}

std::optional<uint32_t> parse_ipv4(std::string_view domain) {
  // At most four parts and a trailing dot: no need to split a longer host.
  if (std::count(domain.begin(), domain.end(), '.') > 4) return std::nullopt;
  std::vector<std::string_view> parts = split_on_dots(domain);
  // A single empty part left by a final dot is dropped; any other empty part fails in
  // parse_ipv4_number.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const uint64_t limit = uint64_t{1} << (8 * (5 - numbers.size()));
  // A lone number may reach 2^32-1, while the saturated value 2^32 fails here.
  if (numbers.back() >= limit) return std::nullopt;
  uint64_t address = numbers.back();
  // The earlier numbers fill bytes from the top down.
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(address);
}

std::string serialize_ipv4(uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

// ---- opaque and domain hosts ---------------------------------------------------

Result<std::string> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    // '%' is not forbidden here, and encoding uses the C0-control set, so escapes already in the
    // text are kept as written.
    if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return fail("invalid URL: invalid host");
  }
  std::string out;
  percent_encode_append(out, input, EncodeSet::c0_control);
  return out;
}

// Most hosts are ASCII names without escapes or "xn--" labels, which only
// need lower-casing; nullopt for any other.
std::optional<std::string> lowercase_plain_domain(std::string_view input) {
  std::string out(input.size(), '\0');
  bool label_start = true;
  for (size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (static_cast<unsigned char>(c) >= 0x80 || c == '%') return std::nullopt;
    // (c | 0x20) folds 'N' to 'n'. The test applies only at the start of a label, so "axn--b"
    // stays on this path.
    if (label_start && (c == 'x' || c == 'X') && i + 3 < input.size() && (input[i + 1] | 0x20) == 'n' &&
        input[i + 2] == '-' && input[i + 3] == '-') {
      return std::nullopt;
    }
    out[i] = ascii_lower(c);
    label_start = c == '.';
  }
  return out;
}

Result<std::string> parse_domain_host(std::string_view input) {
  std::optional<std::string> ascii = lowercase_plain_domain(input);
  // On the slow path, escapes are decoded before forbidden bytes are looked for, so "%2F" is
  // refused just like '/'.
  if (!ascii) {
    const std::string domain = percent_decode(input);
    // Mapping leaves every ASCII character but the upper-case letters as it
    // is, so a forbidden one in the input would still be there at the end.
    if (has_forbidden_domain_byte(domain)) return fail("invalid URL: invalid host");
    ascii = domain_to_ascii(domain);
    if (!ascii) return fail("invalid URL: invalid international domain name");
  }
  if (ascii->empty()) return fail("invalid URL: empty host");
  // Text from the plain path gets its first forbidden-byte check here, and text from
  // domain_to_ascii is checked again.
  if (has_forbidden_domain_byte(*ascii)) return fail("invalid URL: invalid host");
  if (ends_in_a_number(*ascii)) {
    // A numeric last label makes the host IPv4 or nothing: an invalid address is an error, not a
    // domain.
    const auto address = parse_ipv4(*ascii);
    if (!address) return fail("invalid URL: invalid IPv4 address");
    return serialize_ipv4(*address);
  }
  return std::move(*ascii);
}

}  // namespace

Result<std::string> parse_host(std::string_view input, bool special) {
  if (input.starts_with('[')) {
    // The brackets are stripped before parsing and put back by serialize_ipv6, so "[0:0::1]" comes
    // out as "[::1]".
    if (!input.ends_with(']') || input.size() < 2) return fail("invalid URL: invalid IPv6 address");
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return fail("invalid URL: invalid IPv6 address");
    return serialize_ipv6(*address);
  }
  // Hosts of non-special schemes never reach domain or IPv4 parsing.
  if (!special) return parse_opaque_host(input);
  return parse_domain_host(input);
}

}  // namespace lomis::url_detail
