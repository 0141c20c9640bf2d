/*
 * Serves embedded assets by request path. The path loses one trailing slash, is percent-decoded
 * into bytes, is repaired into valid UTF-8 and is then tried against a fixed list of candidate
 * keys. A hit carries the table's global CSP hashes followed by any hashes listed for the matched
 * key.
 */
#include "config/assets.h"


namespace lomis {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' decodes only with two characters after it; a short or non-hex escape such as "%4" or
    // "%zz" is copied literally.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // E.g. "%41" gives 4*16+1 = 65, 'A'; a decoded byte may start or break a UTF-8 sequence,
        // which percent_decode_lossy repairs afterwards.
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return bytes;
}

// The well-formed UTF-8 sequence at the start of `s`: its length, or, when it is not
// well formed, how many bytes one replacement character stands for (the lead byte and
// the continuation bytes that were still acceptable before the sequence broke off).
struct Utf8Step {
  bool valid;
  size_t length;
};

Utf8Step next_utf8_step(std::string_view s) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return {true, 1};
  size_t length;
  unsigned char low = 0x80, high = 0xBF;
  // Lead bytes 0x80..0xC1 and 0xF5..0xFF fall to the final branch and are replaced as one invalid
  // byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 the next byte must be A0..BF, which rules out overlong three-byte forms.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 needs 90..BF to rule out overlong four-byte forms, and F4 needs 80..8F to keep code
    // points at or below U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {false, 1};
  }
  for (size_t i = 1; i < length; ++i) {
    // A sequence cut off by the end of input becomes one U+FFFD for the bytes seen so far; e.g. a
    // trailing E2 82 gives one replacement for two bytes.
    if (i >= s.size()) return {false, i};
    unsigned char min = i == 1 ? low : 0x80;
    unsigned char max = i == 1 ? high : 0xBF;
    // A bad continuation byte is not consumed, so it is read again as a possible lead; e.g. E2 41
    // yields U+FFFD and then 'A'.
    if (byte(i) < min || byte(i) > max) return {false, i};
  }
  return {true, length};
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes = percent_decode(text);
  std::string out;
  out.reserve(bytes.size());
  std::string_view rest = bytes;
  while (!rest.empty()) {
    Utf8Step step = next_utf8_step(rest);
    out.append(step.valid ? rest.substr(0, step.length) : std::string_view("\xEF\xBF\xBD"));
    rest.remove_prefix(step.length);
  }
  return out;
}

AssetTable::AssetTable(std::map<std::string, std::vector<uint8_t>> assets, std::vector<std::string> global_csp_hashes,
                       std::map<std::string, std::vector<std::string>> html_csp_hashes)
    : assets_(std::move(assets)),
      global_csp_hashes_(std::move(global_csp_hashes)),
      html_csp_hashes_(std::move(html_csp_hashes)) {}

AssetTable AssetTable::built_in() { return AssetTable(); }

const std::vector<uint8_t>* AssetTable::find(const std::string& key) const {
  auto it = assets_.find(key);
  return it == assets_.end() ? nullptr : &it->second;
}

Result<Asset> AssetTable::lookup(std::string_view request_path) const {
  std::string_view path = request_path;
  // Only one trailing slash is dropped, and this happens before decoding, so "docs/" is looked up
  // as "docs".
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode_lossy(path);
  // An empty path asks for index.html; otherwise only one leading slash is removed.
  if (decoded.empty()) {
    decoded = "index.html";
  } else if (decoded.starts_with('/')) {
    decoded.erase(0, 1);
  }

  // Keys are tried in order, and index.html comes last, so any unknown path answers with
  // index.html when that key exists; e.g. "about" tries about, about.html, about/index.html and
  // then index.html.
  for (const std::string& key : {decoded, decoded + ".html", decoded + "/index.html", std::string("index.html")}) {
    const std::vector<uint8_t>* bytes = find(key);
    if (!bytes) continue;
    // The bytes are a span into the table's stored vector, so the table must outlive the returned
    // Asset.
    Asset asset{.bytes = *bytes, .csp_hashes = global_csp_hashes_};
    // HTML hashes are looked up by the matched key rather than the request path, so the index.html
    // fallback carries index.html's hashes.
    if (auto html = html_csp_hashes_.find(key); html != html_csp_hashes_.end()) {
      asset.csp_hashes.insert(asset.csp_hashes.end(), html->second.begin(), html->second.end());
    }
    return asset;
  }
  // Reached only when even index.html is absent, as with the empty built-in table.
  return fail("asset not found: " + decoded);
}

}  // namespace lomis
