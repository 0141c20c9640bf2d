#include "base/url_idna.h"

#include <idn2.h>

#include "base/url_idna_common.h"
#include "base/url_percent.h"
#include "base/url_punycode.h"

namespace lomis::url_detail {
namespace {

constexpr std::string_view kAcePrefix = "xn--";

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool starts_with_ace_prefix(std::string_view label) {
  if (label.size() < kAcePrefix.size()) return false;
  for (size_t i = 0; i < kAcePrefix.size(); ++i) {
    if (ascii_lower(label[i]) != kAcePrefix[i]) return false;
  }
  return true;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

constexpr std::string_view kSharpS = "\xC3\x9F";
constexpr std::string_view kFinalSigma = "\xCF\x82";
constexpr std::string_view kZeroWidthNonJoiner = "\xE2\x80\x8C";
constexpr std::string_view kZeroWidthJoiner = "\xE2\x80\x8D";
// Stand-ins for ß and final sigma while libidn2 maps a label: rare CJK
// ideographs, which like them are valid, unmapped and never composed with a
// neighbour. A label that holds one itself takes non-transitional mode.
constexpr char32_t kSharpSStandIn = 0x20000;
constexpr char32_t kFinalSigmaStandIn = 0x20001;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  for (size_t found = text.find(from); found != std::string_view::npos; found = text.find(from, start)) {
    out.append(text.substr(start, found - start));
    out.append(to);
    start = found + from.size();
  }
  out.append(text.substr(start));
  return out;
}

std::optional<std::u32string> mapped_code_points(std::string_view ascii_label) {
  if (!starts_with_ace_prefix(ascii_label)) {
    return std::u32string(ascii_label.begin(), ascii_label.end());
  }
  return punycode_decode(ascii_label.substr(kAcePrefix.size()));
}

struct MappedLabel {
  int code = IDN2_OK;
  std::u32string code_points;
  // libidn2 answered with an "xn--" label, which code_points decodes. That
  // is its encoding of a mapped label with characters beyond ASCII, unless
  // mapping itself produced "xn--" and ASCII (from fullwidth letters, say),
  // which only mapping the decoded text again can tell.
  bool ambiguous = false;
  std::string answer;
};

MappedLabel run_idn2(const std::string& label, int mode) {
  char* output = nullptr;
  MappedLabel mapped;
  mapped.code = idn2_to_ascii_8z(label.c_str(), &output, mode | IDN2_NO_ALABEL_ROUNDTRIP);
  if (mapped.code == IDN2_OK) {
    mapped.answer = output != nullptr ? output : "";
    mapped.ambiguous = starts_with_ace_prefix(mapped.answer);
    auto code_points = mapped_code_points(mapped.answer);
    if (code_points) {
      mapped.code_points = std::move(*code_points);
    } else {
      mapped.code = IDN2_PUNYCODE_BAD_INPUT;
    }
  }
  idn2_free(output);
  return mapped;
}

// Appended to a label in transitional mode so that the mapped label always
// has a character beyond ASCII and libidn2 always answers with its
// encoding: é maps to itself, never composes with what precedes it, and
// keeps a trailing hyphen out of libidn2's hyphen check.
constexpr char32_t kEncodingSuffix = 0xE9;

// The label mapped and normalised as a URL host needs it. libidn2's
// non-transitional mode adds IDNA2008's registration rules (symbols such as
// emoji refused, context and bidi rules), which URL parsing does not apply;
// its transitional mode leaves them out but turns ß into "ss" and final sigma
// into sigma, and drops the zero-width joiners. So ß and final sigma pass
// through transitional mode disguised; a label with a joiner, whose validity
// depends on its neighbours, takes non-transitional mode as it is.
MappedLabel map_label(std::string_view label) {
  const std::string sharp_s_stand_in = to_utf8(std::u32string(1, kSharpSStandIn));
  const std::string final_sigma_stand_in = to_utf8(std::u32string(1, kFinalSigmaStandIn));
  if (contains(label, kZeroWidthNonJoiner) || contains(label, kZeroWidthJoiner) ||
      contains(label, sharp_s_stand_in) || contains(label, final_sigma_stand_in)) {
    return run_idn2(std::string(label), IDN2_NONTRANSITIONAL);
  }
  std::string disguised =
      replace_all(replace_all(label, kSharpS, sharp_s_stand_in), kFinalSigma, final_sigma_stand_in);
  append_utf8(disguised, kEncodingSuffix);
  MappedLabel mapped = run_idn2(disguised, IDN2_TRANSITIONAL);
  if (mapped.code != IDN2_OK) return mapped;
  if (!mapped.ambiguous || mapped.code_points.empty() || mapped.code_points.back() != kEncodingSuffix) {
    mapped.code = IDN2_PUNYCODE_BAD_INPUT;
    return mapped;
  }
  mapped.code_points.pop_back();
  mapped.ambiguous = false;
  for (char32_t& c : mapped.code_points) {
    if (c == kSharpSStandIn) c = 0xDF;
    if (c == kFinalSigmaStandIn) c = 0x3C2;
  }
  return mapped;
}

std::optional<std::string> encode_label(std::u32string_view code_points) {
  bool ascii_only = true;
  for (char32_t c : code_points) ascii_only = ascii_only && c < 0x80;
  if (ascii_only) return std::string(code_points.begin(), code_points.end());
  auto encoded = punycode_encode(code_points);
  if (!encoded) return std::nullopt;
  return std::string(kAcePrefix) + *encoded;
}

bool is_ace_label(std::u32string_view code_points) {
  if (code_points.size() < kAcePrefix.size()) return false;
  for (size_t i = 0; i < kAcePrefix.size(); ++i) {
    if (code_points[i] != static_cast<char32_t>(kAcePrefix[i])) return false;
  }
  return true;
}

// The label mapped between letters, which keep its own characters away from
// the places where libidn2 checks hyphens and from the start, where it reads
// an "xn--"; the letters come off again afterwards.
std::optional<std::u32string> map_label_between_letters(std::string_view label) {
  constexpr std::u32string_view kPrefix = U"xyz";
  constexpr std::u32string_view kSuffix = U"z";
  const MappedLabel wrapped = map_label(to_utf8(kPrefix) + std::string(label) + to_utf8(kSuffix));
  const std::u32string_view mapped = wrapped.code_points;
  if (wrapped.code != IDN2_OK || mapped.size() < kPrefix.size() + kSuffix.size() ||
      !mapped.starts_with(kPrefix) || !mapped.ends_with(kSuffix)) {
    return std::nullopt;
  }
  std::u32string inner(mapped.substr(kPrefix.size(), mapped.size() - kPrefix.size() - kSuffix.size()));
  // The letters in front hid one check: a label must not begin with a
  // combining mark. Ask about the first character on its own.
  if (!inner.empty() && inner.front() >= 0x80 && map_label(to_utf8(inner.substr(0, 1))).code != IDN2_OK) {
    return std::nullopt;
  }
  return inner;
}

// The label mapped and normalised, or nullopt when it holds a character that a
// host may not have.
std::optional<std::u32string> map_unicode_label(std::string_view label) {
  if (auto common = map_common_label(label)) return common;
  MappedLabel direct = map_label(label);
  if (direct.code == IDN2_OK && direct.ambiguous) {
    // A mapped label maps to itself, so mapping what the answer decodes to
    // tells an encoding from an "xn--" label that mapping produced; the
    // latter stays as written, to be judged as such.
    const MappedLabel again = map_label(to_utf8(direct.code_points));
    if (again.code != IDN2_OK || again.code_points != direct.code_points) {
      return std::u32string(direct.answer.begin(), direct.answer.end());
    }
  }
  if (direct.code == IDN2_OK) return std::move(direct.code_points);
  // libidn2 refuses hyphens first, last and third-and-fourth, which a URL
  // host may have, and judges a label that maps to an "xn--" one by rules of
  // its own. Past those two, its refusal stands.
  auto between_letters = map_label_between_letters(label);
  if (!between_letters) return std::nullopt;
  const bool hyphen_refusal = direct.code == IDN2_HYPHEN_STARTEND || direct.code == IDN2_2HYPHEN;
  if (!hyphen_refusal && !is_ace_label(*between_letters)) return std::nullopt;
  return between_letters;
}

// An "xn--" label must decode to something, and what it decodes to must be
// left as it is by mapping: that refuses labels of characters a host may not
// hold, or that mapping would have changed.
bool is_valid_ace_label(const std::string& lowered) {
  const auto decoded = punycode_decode(std::string_view(lowered).substr(kAcePrefix.size()));
  if (!decoded || decoded->empty()) return false;
  bool ascii_only = true;
  for (char32_t c : *decoded) ascii_only = ascii_only && c < 0x80;
  if (ascii_only) return true;
  const auto mapped = map_unicode_label(to_utf8(*decoded));
  return mapped && *mapped == *decoded;
}

std::optional<std::string> unicode_label_to_ascii(std::string_view label) {
  const auto mapped = map_unicode_label(label);
  if (!mapped) return std::nullopt;
  if (is_ace_label(*mapped)) {
    // Mapping made an "xn--" label: it must then be a valid one, in ASCII.
    std::string ascii;
    for (char32_t c : *mapped) {
      if (c >= 0x80) return std::nullopt;
      ascii.push_back(static_cast<char>(c));
    }
    if (!is_valid_ace_label(ascii)) return std::nullopt;
    return ascii;
  }
  return encode_label(*mapped);
}

std::optional<std::string> label_to_ascii(std::string_view label) {
  if (is_ascii(label)) {
    std::string lowered = ascii_lowercase(label);
    if (starts_with_ace_prefix(lowered) && !is_valid_ace_label(lowered)) return std::nullopt;
    return lowered;
  }
  return unicode_label_to_ascii(label);
}

// Full stop, ideographic full stop, fullwidth full stop, halfwidth ideographic full stop.
size_t separator_length_at(std::string_view domain, size_t pos) {
  if (domain[pos] == '.') return 1;
  for (std::string_view separator : {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"}) {
    if (domain.substr(pos).starts_with(separator)) return separator.size();
  }
  return 0;
}

bool needs_label_processing(std::string_view domain) {
  if (!is_ascii(domain)) return true;
  size_t start = 0;
  while (start <= domain.size()) {
    if (starts_with_ace_prefix(domain.substr(start))) return true;
    const size_t dot = domain.find('.', start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  if (!needs_label_processing(domain)) return ascii_lowercase(domain);
  if (repair_utf8(domain)) return std::nullopt;
  std::string result;
  result.reserve(domain.size());
  size_t label_start = 0;
  size_t pos = 0;
  while (true) {
    const size_t separator = pos < domain.size() ? separator_length_at(domain, pos) : 0;
    if (pos < domain.size() && separator == 0) {
      ++pos;
      continue;
    }
    auto label = label_to_ascii(domain.substr(label_start, pos - label_start));
    if (!label) return std::nullopt;
    result += *label;
    if (pos >= domain.size()) break;
    result.push_back('.');
    pos += separator;
    label_start = pos;
  }
  return result;
}

}  // namespace lomis::url_detail
