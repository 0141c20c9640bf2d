/*
 * Checks asset lookup by request path, the lossy percent decoding it relies on, and the built-in
 * window icon. A table is built from name-to-bytes pairs, a list of CSP hashes for every asset and
 * extra hashes per asset name. Lookup maps a URL path to one entry through a chain of fallbacks,
 * and the result carries that entry's bytes and hashes.
 */
#include "config/assets.h"

#include <gtest/gtest.h>

#include "config/default_window_icon.h"
#include "config/settings.h"

namespace lomis {
namespace {

// Copies the text's characters into the byte vector used for asset contents.
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string text(const Asset& asset) { return {asset.bytes.begin(), asset.bytes.end()}; }

TEST(AssetLookup, BuiltInTableAnswersNotFound) {
  AppSettings settings;
  const AssetTable& table = settings.assets();
  EXPECT_TRUE(table.empty());
  // With no assets, every path misses; the message names the path without its leading slash, and
  // index.html for the root.
  for (auto [path, message] : std::vector<std::pair<const char*, const char*>>{
           {"/", "asset not found: index.html"},
           {"/index.html", "asset not found: index.html"},
           {"/app/main.js", "asset not found: app/main.js"},
       }) {
    auto asset = table.lookup(path);
    ASSERT_FALSE(asset) << path;
    EXPECT_EQ(asset.error().message, message) << path;
  }
}

TEST(AssetLookup, TriesThePathThenHtmlThenIndexThenRootIndex) {
  // The third argument adds hashes for about.html only; lookups that resolve to other names get
  // just the global list.
  AssetTable table({{"about.html", bytes("about page")},
                    {"docs/index.html", bytes("docs index")},
                    {"logo.png", bytes("png")},
                    {"index.html", bytes("root index")},
                    {"caf\xC3\xA9.txt", bytes("coffee")}},
                   {"'sha256-global'"}, {{"about.html", {"'sha256-about'"}}});

  struct Case {
    const char* path;
    const char* content;
  };
  // "/about" has no exact entry, so "about.html" matches; "/docs" finds "docs/index.html";
  // "/missing/page" fails all three tries and falls back to the root index.html; the escaped path
  // is decoded before matching.
  for (Case c : std::vector<Case>{
           {"/logo.png", "png"},
           {"/about", "about page"},
           {"/about/", "about page"},
           {"/docs", "docs index"},
           {"/docs/", "docs index"},
           {"/", "root index"},
           {"", "root index"},
           {"/missing/page", "root index"},
           {"/caf%C3%A9.txt", "coffee"},
       }) {
    auto asset = table.lookup(c.path);
    ASSERT_TRUE(asset) << c.path;
    EXPECT_EQ(text(*asset), c.content) << c.path;
  }

  auto about = table.lookup("/about");
  // Global hashes come first, then the asset's own, and a lookup reached through the .html
  // fallback still gets the hashes of the name it resolved to.
  EXPECT_EQ(about->csp_hashes, (std::vector<std::string>{"'sha256-global'", "'sha256-about'"}));
  EXPECT_EQ(table.lookup("/logo.png")->csp_hashes, (std::vector<std::string>{"'sha256-global'"}));
}

TEST(PercentDecodeLossy, DecodesAndReplacesInvalidUtf8) {
  struct Case {
    const char* input;
    const char* output;
  };
  // Escapes that are not two hex digits stay as text; bytes that do not form valid UTF-8 become
  // U+FFFD, whose UTF-8 form is EF BF BD, once for a truncated sequence and once per byte for
  // surrogate and overlong forms.
  for (Case c : std::vector<Case>{
           {"plain", "plain"},
           {"a%20b", "a b"},
           {"%e2%82%ac", "\xE2\x82\xAC"},
           {"%zz%4", "%zz%4"},
           {"%FF", "\xEF\xBF\xBD"},
           {"%E2%82", "\xEF\xBF\xBD"},                  // truncated sequence: one replacement
           {"%E2%82x", "\xEF\xBF\xBDx"},
           {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not UTF-8
           {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},       // overlong form
       }) {
    EXPECT_EQ(percent_decode_lossy(c.input), c.output) << c.input;
  }
}

TEST(DefaultWindowIcon, Is32By32RgbaFromTheBundleArtwork) {
  DefaultWindowIcon icon = AppSettings().default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 × 32 pixels × 4 bytes = 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // The rounded tile leaves the corners transparent and fills the middle.
  EXPECT_EQ(icon.rgba[3], 0) << "top-left pixel is transparent";
  // Pixel (16, 16) in row-major RGBA starts at (16 × 32 + 16) × 4 = 2112, and offset +3 is its
  // alpha byte.
  size_t middle = (16 * 32 + 16) * 4;
  EXPECT_EQ(icon.rgba[middle + 3], 255) << "centre pixel is opaque";
  // Lent from constant data: every call sees the same bytes.
  EXPECT_EQ(icon.rgba.data(), DefaultWindowIcon::built_in().rgba.data());
}

}  // namespace
}  // namespace lomis
