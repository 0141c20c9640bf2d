#pragma once
// URLs as browsers read them: parsing (optionally against a base URL),
// normalisation and serialization. Two URLs that a browser treats as the same
// address have the same href here, so hrefs and origins can be compared as text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lomis {

namespace url_detail {
struct UrlRecord;
}

// The security principal of a URL: scheme, host and port for http(s), ws(s)
// and ftp, and for a blob: URL wrapping an http(s) one; opaque for everything
// else, file: included.
struct UrlOrigin {
  bool opaque = true;
  std::string scheme, host;  // host serialized
  std::optional<uint16_t> port;  // nullopt when absent or the scheme's default

  std::string serialize() const;  // "https://a.b:8080" or "null"
  // Two origins are the same only when both are tuple origins with equal
  // parts: an opaque origin is unique, and nothing here can hold a copy of it.
  bool same_origin(const UrlOrigin& other) const;
};

class Url {
 public:
  // Errors: "invalid URL: " followed by what was wrong, for example
  // "relative URL without a base" or "invalid port number".
  static Result<Url> parse(std::string_view input, const Url* base = nullptr);

  const std::string& href() const { return href_; }
  std::string scheme() const;  // without ":"
  std::string username() const;
  std::string password() const;
  std::string host() const;  // serialized host, "" when null
  bool has_host() const { return has_host_; }  // tells "" for an empty host from a null one
  std::optional<uint16_t> port() const { return port_; }  // nullopt when absent or default
  std::string pathname() const;  // serialized path
  std::optional<std::string> query() const;  // without "?"
  std::optional<std::string> fragment() const;  // without "#"
  bool has_opaque_path() const { return opaque_path_; }
  bool is_special() const { return special_; }
  UrlOrigin origin() const;

  bool operator==(const Url& other) const { return href_ == other.href_; }

 private:
  // Offsets into href_.
  struct Layout {
    size_t scheme_end = 0;  // the ":" after the scheme
    size_t username_start = 0;
    size_t username_end = 0;
    size_t password_end = 0;  // == username_end when there is no password
    size_t host_start = 0;
    size_t host_end = 0;
    size_t path_start = 0;
    size_t query_start = std::string::npos;  // the "?"
    size_t fragment_start = std::string::npos;  // the "#"
  };

  Url() = default;
  static Url from_record(const url_detail::UrlRecord& record);
  url_detail::UrlRecord to_record() const;
  std::string_view slice(size_t begin, size_t end) const;
  size_t path_end() const;

  std::string href_;
  Layout layout_;
  std::optional<uint16_t> port_;
  bool has_host_ = false;
  bool opaque_path_ = false;
  bool special_ = false;
};

}  // namespace lomis
