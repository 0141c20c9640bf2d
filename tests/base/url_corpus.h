#pragma once
// The URL cases shared by the comparison against Node's URL class and by the
// throughput benchmark: hand-picked edge cases, then generated ones made by
// combining URL parts, from a fixed seed so every run sees the same corpus.

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

namespace lomis::url_corpus {

using namespace std::string_literals;

struct UrlCase {
  std::string input;
  std::optional<std::string> base;
  auto operator<=>(const UrlCase&) const = default;
};

inline const std::vector<std::string>& hand_picked_absolute() {
  static const std::vector<std::string> cases = {
      // Schemes and their slashes.
      "http://example.com", "HTTP://EXAMPLE.COM/", "hTtPs://Example.Com:443/", "http:example.com",
      "http:/example.com", "http:\\\\example.com\\a\\b", "https:///example.com", "ws://x:80/", "wss://x:443/",
      "ftp://x:21/", "ftp://x:22/", "http://x:443/", "https://x:80/", "a+b-c.d://x", "1http://x",
      "+http://x", "h t t p://x", "sc://x/", "sc:x", "sc:/x", "sc://", "sc:", "sc:///", "sc:////x",
      "web+demo:/.//not-a-host/", "sc:/.//x", "non-special:/..//p", "lomis://open/doc?id=1",
      "lomis:open", "LOMIS://Open/Doc", "mailto:someone@example.com", "tel:+1-555-0100",
      "javascript:alert(1)", "data:text/plain,hello world", "data:a b ?x", "about:blank",
      "urn:isbn:0451450523", "x:", "x:?", "x:#", "x:?#", "x:/?#",
      // Leading, trailing and embedded whitespace and controls.
      "  http://example.com/  ", "\x01\x1f http://example.com/ \x01", "ht\ttp://exa\nmple.com/p\rath",
      "http://example.com/\t\n", "\thttp://a/", "http://a/ b ", "http://a /",
      // Credentials.
      "http://user@example.com/", "http://user:pass@example.com/", "http://:pass@example.com/",
      "http://user:@example.com/", "http://:@example.com/", "http://@example.com/", "http://a@b@c/",
      "http://a:b:c@d/", "http://a@b:c@d/", "http://%41:%42@x/", "http://ü:ß@x/", "http://u ser:p ass@x/",
      "http://u/ser@x/", "http://u\\ser@x/", "http://a@/", "http://a:b@/", "sc://@/x", "sc://a@/x",
      "sc://a:b@c/", "http://user@[::1]:8080/", "http://a;b=c@x/", "http://[@x/", "http://^@x/",
      // Hosts: domains.
      "http://EXAMPLE.com./", "http://a..b/", "http://./", "http://../", "http://x_y.com/",
      "http://-x.com/", "http://x-.com/", "http://ab--c.com/", "http://a*b.com/", "http://a$b.com/",
      "http://a!b.com/", "http://a~b.com/", "http://a'b.com/", "http://a(b).com/", "http://a+b.com/",
      "http://a,b.com/", "http://a;b.com/", "http://a=b.com/", "http://a{b}.com/", "http://a`b.com/",
      "http://a\"b.com/", "http://a b/", "http://a<b/", "http://a>b/", "http://a^b/", "http://a|b/",
      "http://a%b/", "http://a%25b/", "http://a%41b/", "http://%41.com/", "http://%2e/", "http://%2E%2e/",
      "http://a%00b/", "http://a%20b/", "http://a%7Fb/", "http://a%80b/", "http://%ef%bb%bfa/",
      "http://%C3%BC.de/", "http://%zz/", "http://%/", "http://a\x7f" "b/", "http://localhost/",
      "http://LOCALHOST/", "http://xn--nxasmq6b.com/", "http://XN--NXASMQ6B.COM/", "http://xn--a.com/",
      "http://xn--.com/", "http://xn---.com/", "http://xn--zca.com/", "http://xn--zca-.com/",
      "http://xn--a-.com/", "http://xn--ab--c.com/", "http://xn--tda.com/", "http://xn--Tda.com/",
      "http://xn--mnchen-3ya.de/", "http://xn--1ca.xn--/", "http://xn--ls8h.la/",
      // Hosts: international names.
      "http://bücher.de/", "http://BÜCHER.de/", "http://münchen.DE/", "http://faß.de/", "http://ς.gr/",
      "http://παράδειγμα.δοκιμή/", "http://испытание.рф/", "http://日本.jp/", "http://中国.cn/",
      "http://例え.テスト/", "http://☃.net/", "http://💩.la/", "http://⌘.ws/", "http://¼.com/",
      "http://Ⅻ.com/", "http://ＡＢＣ.com/", "http://ｅｘａｍｐｌｅ．ｃｏｍ/", "http://a。b｡c．d/",
      "http://ﬀ.com/", "http://ǅ.com/", "http://İ.com/", "http://µ.com/", "http://ſ.com/",
      "http://a\u00ad.com/", "http://\u00ad.com/", "http://\u00ad/", "http://a\u200bb.com/",
      "http://a\u200cb.com/", "http://a\u200db.com/", "http://\u0301a.com/", "http://a\u0301.com/",
      "http://-ü.de/", "http://ü-.de/", "http://ab--ü.de/", "http://ü--a.de/", "http://ü_b.com/",
      "http://ü*b.com/", "http://ü b.com/", "http://ü%20b.com/", "http://ａ／ｂ/", "http://a：b/",
      "http://\uFFFD.com/", "http://ﷺ.com/", "http://١٢٣.com/", "http://ا1.com/",
      "http://ｘｎ--zca.com/", "http://ｘｎ--a.com/", "http://%E2%98%83.net/", "http://%ff.com/",
      // Hosts: IPv4.
      "http://127.0.0.1/", "http://127.1/", "http://127.0.1/", "http://2130706433/", "http://0x7f.1/",
      "http://0x7F000001/", "http://0177.0.0.1/", "http://0177.1/", "http://017700000001/",
      "http://1.2.3.4./", "http://1.2.3.4../", "http://1.2.3.4.5/", "http://256.0.0.1/",
      "http://1.256.0.1/", "http://1.2.3.256/", "http://1.2.65535/", "http://1.2.65536/",
      "http://1.16777215/", "http://1.16777216/", "http://4294967295/", "http://4294967296/",
      "http://0xffffffff/", "http://0x100000000/", "http://0x/", "http://0x.0x.0/", "http://1.0x/",
      "http://09/", "http://08.1/", "http://1.09/", "http://foo.09/", "http://foo.0x/", "http://foo.0xg/",
      "http://foo.1/", "http://1.foo/", "http://a.b.c.d.1/", "http://999999999999999999999/",
      "http://00000000000000000000010.1/", "http://0/", "http://00/", "http://0.0.0.0/",
      "http://%30/", "http://%31%32%37.1/", "http://１２７.０.０.１/", "http://1.2.3.4.com/",
      "sc://1.2.3.4/", "sc://0x7f.1/", "file://127.1/x",
      // Hosts: IPv6.
      "http://[::1]/", "http://[::]/", "http://[1:2:3:4:5:6:7:8]/", "http://[1:2:3:4:5:6:7:8:9]/",
      "http://[1:0:0:2::3:0]/", "http://[1:0:0:0:2:0:0:3]/", "http://[0:0:1:0:0:0:0:0]/",
      "http://[1::]/", "http://[::1:0:0]/", "http://[A:B:C:D:E:F:0:1]/", "http://[0001:0002::]/",
      "http://[00001::]/", "http://[::ffff:1.2.3.4]/", "http://[::1.2.3.4]/", "http://[1:2:3:4:5:6:1.2.3.4]/",
      "http://[1:2:3:4:5:6:7:1.2.3.4]/", "http://[::1.2.3]/", "http://[::1.2.3.4.5]/", "http://[::01.2.3.4]/",
      "http://[::1.2.3.256]/", "http://[::1.2.3.]/", "http://[::.1.2.3]/", "http://[1::2::3]/",
      "http://[:1]/", "http://[1:]/", "http://[1:::2]/", "http://[g::]/", "http://[::1/", "http://::1]/",
      "http://[]/", "http://[/", "http://[::1]:8080/", "http://[::1]x/", "http://[::%31]/",
      "http://[::1%25eth0]/", "http://[fe80::1]/", "sc://[::1]/", "sc://[::1/", "sc://[x]/",
      // Hosts: opaque.
      "sc://ü.com/", "sc://ÜBER/", "sc://%41/", "sc://a%20b/", "sc://a b/", "sc://a<b/", "sc://a^b/",
      "sc://a|b/", "sc://a%b/", "sc://a\x01" "b/", "sc://a\x7f" "b/", "sc://EXAMPLE.com/", "sc://xn--a/",
      "sc://a:b/", "sc://a:/", "sc://:80/", "sc://a:65536/", "sc://a:8080/",
      // Ports.
      "http://x:/", "http://x:0/", "http://x:80/", "http://x:0080/", "http://x:8080/", "http://x:65535/",
      "http://x:65536/", "http://x:99999999999999999999/", "http://x:8a/", "http://x:-1/", "http://x: 80/",
      "http://x:80:81/", "http://x:80\\y", "sc://x:80\\y", "http://x:80?q", "http://x:80#f", "http://:80/",
      "https://x:0443/", "wss://x:80/",
      // Paths.
      "http://x/a/./b", "http://x/a/../b", "http://x/../../a", "http://x/a/b/..", "http://x/a/b/.",
      "http://x/a/%2e/b", "http://x/a/%2E%2e/b", "http://x/a/.%2e/b", "http://x/a/%2e./b", "http://x/%2e",
      "http://x/..%2f", "http://x/a/..\\b", "http://x/a%2fb", "http://x/a b", "http://x/ü",
      "http://x/a%zz", "http://x/\"<>`{}^|", "http://x/a;b=c,d", "http://x/~a!$&'()*+,;=:@",
      "http://x/\x01\x7f", "http://x//a//b/", "http://x/.//a", "http://x/a/...", "http://x/..a/",
      "sc://x/a/../b", "sc://x/../a", "sc:/a/../../b", "sc:a/../b", "sc:/../a", "sc:/..", "sc:/.//",
      "sc://x/a\\b", "sc:/\\x", "sc://x/.%2E/y", "sc://x?/", "sc://x#/",
      // Files and Windows drive letters.
      "file:///C:/x", "file:///C|/x", "file://c:/x", "file://C|/x", "file:c:/x", "file:C|/x", "file:/c:/x",
      "file:c:", "file:c", "file:/c|", "file:c:/x/../..", "file:///c:/../x", "file:///a/c:/x",
      "file://localhost/x", "file://LOCALHOST/x", "file://localhost", "file://host/share/x",
      "file://HOST/x", "file://xn--tda/x", "file://bücher/x", "file://1.2.3/x", "file://[::1]/x",
      "file://a:80/x", "file://@x/", "file://u@x/", "file:x", "file:/x", "file://x", "file:////x",
      "file:\\\\x\\y", "file:\\c:\\x", "file://%41/x", "file:?q", "file:#f", "file:", "file:/..",
      "file:///C:/a/b/../../..", "file:///x?q#f", "FILE:///x", "file:.", "file:..", "file:a/..",
      "file://host/c:/x", "file://localhost/c:/x",
      // Queries and fragments.
      "http://x/?a=b&c=d", "http://x/?a b", "http://x/?'x'", "sc://x/?'x'", "http://x/?\"<>`",
      "http://x/?ü", "http://x/?%zz", "http://x/??", "http://x/?#", "http://x/?a#b#c", "http://x/#",
      "http://x/#a b", "http://x/#`x`<>\"", "http://x/#ü", "http://x/##", "http://x/#?", "http://x/#\x01",
      "sc:x?a b#c d", "sc:x#a`b", "data:a ?b c", "http://x?q", "http://x#f",
      // Blob origins.
      "blob:https://a.com:443/x", "blob:http://a:8080/x", "blob:ftp://a/", "blob:file:///a",
      "blob:blob:https://a/", "blob:sc://a/", "blob:x", "blob:/x", "blob:https://a.com/x#y",
  };
  return cases;
}

inline const std::vector<std::pair<std::string, std::string>>& hand_picked_relative() {
  // Reference resolution examples in the style of RFC 3986, and the quirks of
  // file and non-special bases.
  static const std::vector<std::pair<std::string, std::string>> cases = {
      {"g", "http://a/b/c/d;p?q"}, {"./g", "http://a/b/c/d;p?q"}, {"g/", "http://a/b/c/d;p?q"},
      {"/g", "http://a/b/c/d;p?q"}, {"//g", "http://a/b/c/d;p?q"}, {"?y", "http://a/b/c/d;p?q"},
      {"g?y", "http://a/b/c/d;p?q"}, {"#s", "http://a/b/c/d;p?q"}, {"g#s", "http://a/b/c/d;p?q"},
      {";x", "http://a/b/c/d;p?q"}, {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/d;p?q"},
      {"./", "http://a/b/c/d;p?q"}, {"..", "http://a/b/c/d;p?q"}, {"../", "http://a/b/c/d;p?q"},
      {"../g", "http://a/b/c/d;p?q"}, {"../..", "http://a/b/c/d;p?q"}, {"../../g", "http://a/b/c/d;p?q"},
      {"../../../g", "http://a/b/c/d;p?q"}, {"/./g", "http://a/b/c/d;p?q"}, {"/../g", "http://a/b/c/d;p?q"},
      {"g.", "http://a/b/c/d;p?q"}, {".g", "http://a/b/c/d;p?q"}, {"g..", "http://a/b/c/d;p?q"},
      {"..g", "http://a/b/c/d;p?q"}, {"./../g", "http://a/b/c/d;p?q"}, {"./g/.", "http://a/b/c/d;p?q"},
      {"g/./h", "http://a/b/c/d;p?q"}, {"g/../h", "http://a/b/c/d;p?q"}, {"g;x=1/./y", "http://a/b/c/d;p?q"},
      {"g;x=1/../y", "http://a/b/c/d;p?q"}, {"http:g", "http://a/b/c/d;p?q"}, {"https:g", "http://a/b/c/d;p?q"},
      {"http:/g", "http://a/b/c/d;p?q"}, {"\\g", "http://a/b/c/d;p?q"}, {"\\\\g\\h", "http://a/b/c/d;p?q"},
      {"/\\g", "http://a/b/c/d;p?q"}, {"%2e%2e/g", "http://a/b/c/d;p?q"}, {"  g  ", "http://a/b/c/d;p?q"},
      {"g", "sc://a/b/c"}, {"../g", "sc://a/b/c"}, {"\\g", "sc://a/b/c"}, {"//g", "sc://a/b/c"},
      {"/g", "sc://a/b/c"}, {"?q", "sc://a"}, {"g", "sc://a"}, {"g", "sc:/a/b"}, {"/..//g", "sc:/a"},
      {"g", "sc:opaque"}, {"#f", "sc:opaque"}, {"?q", "sc:opaque"}, {"", "sc:opaque?x#y"},
      {"#f", "data:text/plain,x?q"}, {"sc:g", "sc:opaque"}, {"http:g", "sc://a/b"},
      {"g", "file:///C:/a/b"}, {"/g", "file:///C:/a/b"}, {"//g", "file:///C:/a/b"}, {"..", "file:///C:/a/b"},
      {"../../..", "file:///C:/a/b"}, {"d:", "file:///C:/a/b"}, {"d:/g", "file:///C:/a/b"},
      {"/d:/g", "file:///C:/a/b"}, {"\\g", "file:///C:/a/b"}, {"?q", "file:///C:/a/b?x"},
      {"#f", "file:///C:/a/b?x"}, {"", "file:///C:/a/b?x#y"}, {"file:g", "file:///C:/a/b"},
      {"file:/g", "file://host/a/b"}, {"g", "file://host/a/b"}, {"/g", "file://host/a/b"},
      {"//other/g", "file://host/a/b"}, {"file:", "file://host/a/b?q"}, {"c|", "file:///x"},
      {"g", "https://user:pw@h:8080/p?q#f"}, {"//h2/g", "https://user:pw@h:8080/p?q#f"},
      {"?", "https://user:pw@h:8080/p?q#f"}, {"#", "https://user:pw@h:8080/p?q#f"},
      {"g", "http://[::1]/a/"}, {"./x", "lomis://open/a/b"}, {"x", "http://EXAMPLE.com"},
      {"//", "http://a/b"}, {"///", "http://a/b"}, {"//@x", "http://a/b"}, {"http://x", "invalid base"},
      {"g", "invalid base"}, {"//x:99999/", "http://a/"}, {"/g", "ws://a:81/b"}, {"g", "ftp://a/b/c"},
  };
  return cases;
}

// Parts that the generator strings together; each list keeps a few broken forms.
struct PartLists {
  std::vector<std::string> schemes = {"http", "https", "HTTP", "hTTps", "ws", "wss", "ftp", "file", "sc",
                                      "web+demo", "lomis", "mailto", "data", "blob", "x-y.z", "h t", "1x"};
  std::vector<std::string> separators = {"://", "://", "://", "://", ":", ":/", ":///", ":\\\\", ":/\\", ":////"};
  std::vector<std::string> credentials = {"", "", "", "", "user@", "user:pass@", ":@", "u:p:q@", "a@b@",
                                          "%41@", "ü:ß@", "@", "u ser@", ":pw@", "u%3Ap@"};
  std::vector<std::string> hosts = {
      "example.com", "example.com", "EXAMPLE.COM", "a.b.c", "localhost", "127.0.0.1", "0x7f.1", "0177.0.0.1",
      "2130706433", "1.2.3", "1.2", "256.0.0.1", "1.2.3.4.", "[::1]", "[1:2::3]", "[::ffff:1.2.3.4]",
      "[1:2:3:4:5:6:7:8]", "[::]", "[1::2::3]", "[g::]", "bücher.de", "日本.jp", "xn--nxasmq6b.com", "faß.de",
      "ÉCOLE.fr", "a%2Eb", "%41.com", "exa mple", "", "münchen.DE", "xn--a.com", "☃.net", "ｅｘａｍｐｌｅ．ｃｏｍ",
      "a..b", ".", "x_y.com", "-x.com", "1.0x", "0x", "09.1", "foo.0x10", "[0:0::1:0:0]", "sub.bücher.de",
      "παράδειγμα.gr", "a-b.c-d.e", "www.example.co.uk", "%5B::1%5D", "испытание.рф", "x.xn--zca"};
  std::vector<std::string> ports = {"", "", "", "", ":", ":80", ":443", ":8080", ":0", ":65535", ":65536",
                                    ":00080", ":8a", ":21"};
  std::vector<std::string> paths = {
      "", "/", "/", "/a/b", "/a/./b", "/a/../b", "/../..", "/a/%2e%2E/b", "/%2e/", "/a b", "/ü", "/a%zz",
      "\\a\\b", "/c:/x", "/C|/x", "//x", "/a/..", "/.", "/a?/", "/{}`^|", "/a;b=c", "/index.html",
      "/docs/../api/v1/", "/x/%2E%2e/y", "/a%2Fb", "/.../", "/\"quoted\"", "/tab\there"};
  std::vector<std::string> queries = {"", "", "", "?", "?a=b", "?a b", "?'x'", "?ü", "?%zz", "?a=b&c=d",
                                      "?#", "?q=\"<>`", "?x=1?y=2"};
  std::vector<std::string> fragments = {"", "", "", "#", "#frag", "#a b", "#`x`", "#ü", "##", "#/a?b"};
  std::vector<std::string> relative_references = {
      "g", "./g", "../g", "../../g", "/g", "//g", "//h:81/g", "?y", "#s", "", ".", "..", "g/./h/../i",
      "%2e%2e/g", "\\g", "c:", "c:/g", "/c|/g", "file:g", "http:g", "https:/g", "sc:g", "g?x#y", " g ",
      "ü", "..\\..\\g", "//user@h/g", "//[::1]/g", "///g", "g;p=1/../h"};
  std::vector<std::string> bases = {
      "http://a/b/c/d;p?q", "https://user:pw@h:8080/p/q?x#f", "file:///C:/a/b", "file://host/share/x",
      "file:///x/y", "sc://h/p/q", "sc:opaque", "sc:/a/b", "data:text/plain,x", "http://[::1]/a/",
      "lomis://open/doc/x", "ws://a:81/b/c", "http://bücher.de/x/y"};
};

inline std::vector<UrlCase> generated_cases(size_t absolute_count, size_t relative_count) {
  // mt19937's output is fixed by the C++ standard; the distributions are not,
  // so picks are made with plain modulo to keep the corpus the same everywhere.
  std::mt19937 random(20260117u);
  const PartLists parts;
  auto pick = [&random](const std::vector<std::string>& list) -> const std::string& {
    return list[random() % list.size()];
  };
  std::vector<UrlCase> cases;
  for (size_t i = 0; i < absolute_count; ++i) {
    std::string url = pick(parts.schemes) + pick(parts.separators) + pick(parts.credentials) +
                      pick(parts.hosts) + pick(parts.ports) + pick(parts.paths) + pick(parts.queries) +
                      pick(parts.fragments);
    cases.push_back({std::move(url), std::nullopt});
  }
  for (size_t i = 0; i < relative_count; ++i) {
    std::string reference = pick(parts.relative_references);
    if (random() % 3 == 0) reference += pick(parts.queries) + pick(parts.fragments);
    cases.push_back({std::move(reference), pick(parts.bases)});
  }
  return cases;
}

inline std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

// The scheme of `text` in lower case, or "" when it does not start with one.
inline std::string scheme_of(std::string_view text) {
  text = trim_spaces(text);
  std::string scheme;
  for (char c : text) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c == ':') return scheme;
    if (!alpha && (scheme.empty() || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return "";
    scheme.push_back(static_cast<char>(alpha ? (c | 0x20) : c));
  }
  return "";
}

inline bool has_opaque_path(std::string_view url) {
  const std::string scheme = scheme_of(url);
  static const std::set<std::string> special = {"ftp", "file", "http", "https", "ws", "wss"};
  if (scheme.empty() || special.contains(scheme)) return false;
  const std::string_view rest = trim_spaces(url).substr(scheme.size() + 1);
  return !rest.starts_with('/');
}

// Node's URL class departs from the URL Standard in two places that the
// corpus would otherwise reach, and there this parser keeps to the Standard
// (url_test.cpp checks those cases on their own):
// - it resolves a path or query against a base with an opaque path
//   ("g" against "data:text/plain,x" gives "data:text/g"), where the Standard
//   fails;
// - it never lets ".." remove a first file path segment that merely starts like
//   a drive letter ("file:///u:p/.." stays "file:///u:p/").
inline bool node_departs_from_standard(const UrlCase& one) {
  if (one.base && scheme_of(one.input).empty() && has_opaque_path(*one.base) &&
      !trim_spaces(one.input).starts_with('#')) {
    return true;
  }
  for (const std::string* url : {&one.input, one.base ? &*one.base : nullptr}) {
    if (url == nullptr || scheme_of(*url) != "file" || url->find("..") == std::string::npos) continue;
    std::string_view path = trim_spaces(*url).substr(5);
    while (!path.empty() && (path.front() == '/' || path.front() == '\\')) path.remove_prefix(1);
    const bool drive_like = path.size() > 2 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') &&
                            path[1] == ':' && std::string_view("/\\?#").find(path[2]) == std::string_view::npos;
    if (drive_like) return true;
  }
  return false;
}

// Hand-picked cases first, then generated ones; no case appears twice, and
// none on which Node departs from the Standard.
inline std::vector<UrlCase> corpus() {
  std::vector<UrlCase> all;
  for (const std::string& input : hand_picked_absolute()) all.push_back({input, std::nullopt});
  for (const auto& [input, base] : hand_picked_relative()) all.push_back({input, base});
  for (UrlCase& generated : generated_cases(4000, 2000)) all.push_back(std::move(generated));
  std::set<UrlCase> seen;
  std::vector<UrlCase> unique;
  for (UrlCase& one : all) {
    if (!node_departs_from_standard(one) && seen.insert(one).second) unique.push_back(std::move(one));
  }
  return unique;
}

}  // namespace lomis::url_corpus
