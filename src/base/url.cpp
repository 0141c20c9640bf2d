/*
 * Implements Url and UrlOrigin on top of the record parser in url_detail. A Url stores only its
 * serialized href, offsets into it (layout_) and a few flags. from_record writes the href and
 * records each offset as it goes, and every accessor slices its part back out of the href. Parsing
 * against a base turns the base back into a record with to_record, so the base goes through the
 * same parser as the input.
 */
#include "base/url.h"

#include "base/url_parser.h"

namespace lomis {

std::string UrlOrigin::serialize() const {
  if (opaque) return "null";
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

// Opaque origins never match anything, not even the same origin compared with itself.
bool UrlOrigin::same_origin(const UrlOrigin& other) const {
  if (opaque || other.opaque) return false;
  return scheme == other.scheme && host == other.host && port == other.port;
}

Result<Url> Url::parse(std::string_view input, const Url* base) {
  std::optional<url_detail::UrlRecord> base_record;
  if (base != nullptr) base_record = base->to_record();
  // base_record lives until this call returns, so the pointer into it stays valid for the whole
  // parse.
  auto record = url_detail::parse_url_record(input, base_record ? &*base_record : nullptr);
  if (!record) return std::unexpected(record.error());
  return from_record(*record);
}

Url Url::from_record(const url_detail::UrlRecord& record) {
  Url url;
  std::string& href = url.href_;
  Layout& layout = url.layout_;
  const auto size_of = [](const std::optional<std::string>& part) { return part ? part->size() : 0; };
  // The extra bytes leave room for separators and port digits; reserving only avoids reallocations
  // while appending.
  href.reserve(record.scheme.size() + record.username.size() + record.password.size() + size_of(record.host) +
               record.path.size() + size_of(record.query) + size_of(record.fragment) + 16);
  href += record.scheme;
  layout.scheme_end = href.size();
  href += ':';
  if (record.host) {
    href += "//";
    // username_start sits right after "//". password_end stays equal to username_end when the
    // password is empty, which is how password() tells that there is none.
    layout.username_start = href.size();
    href += record.username;
    layout.username_end = href.size();
    if (!record.password.empty()) {
      href += ':';
      href += record.password;
    }
    layout.password_end = href.size();
    // Example: username "u" with an empty password gives "u@"; when both are empty, no "@" is
    // written.
    if (!record.username.empty() || !record.password.empty()) href += '@';
    layout.host_start = href.size();
    href += *record.host;
    layout.host_end = href.size();
    if (record.port) {
      href += ':';
      href += std::to_string(*record.port);
    }
  } else {
    // Without a host, every authority offset collapses to one point, so username(), password() and
    // host() all read as empty.
    layout.username_start = layout.username_end = layout.password_end = href.size();
    layout.host_start = layout.host_end = href.size();
    // Without "/." a path starting with an empty segment would read back as a host.
    if (!record.opaque_path && record.path.starts_with("//")) href += "/.";
  }
  // Example: a host-less path "//x" is written as ":/.//x" after the scheme. path_start is taken
  // after the "/.", so pathname() still returns "//x".
  layout.path_start = href.size();
  href += record.path;
  if (record.query) {
    // query_start and fragment_start point at the '?' and '#' themselves. query() and fragment()
    // therefore skip one byte, and an empty query stays distinct from no query.
    layout.query_start = href.size();
    href += '?';
    href += *record.query;
  }
  if (record.fragment) {
    layout.fragment_start = href.size();
    href += '#';
    href += *record.fragment;
  }
  url.port_ = record.port;
  url.has_host_ = record.host.has_value();
  url.opaque_path_ = record.opaque_path;
  url.special_ = url_detail::is_special_scheme(record.scheme);
  return url;
}

// Rebuilds a record from the href slices and flags; parse uses it to hand a base URL back to the
// record parser.
url_detail::UrlRecord Url::to_record() const {
  url_detail::UrlRecord record;
  record.scheme = scheme();
  record.username = username();
  record.password = password();
  if (has_host_) record.host = host();
  record.port = port_;
  record.path = pathname();
  record.opaque_path = opaque_path_;
  record.query = query();
  record.fragment = fragment();
  return record;
}

std::string_view Url::slice(size_t begin, size_t end) const {
  return std::string_view(href_).substr(begin, end - begin);
}

// The path runs to the '?' if there is a query, otherwise to the '#' or to the end.
size_t Url::path_end() const {
  if (layout_.query_start != std::string::npos) return layout_.query_start;
  if (layout_.fragment_start != std::string::npos) return layout_.fragment_start;
  return href_.size();
}

std::string Url::scheme() const { return std::string(slice(0, layout_.scheme_end)); }

std::string Url::username() const {
  return std::string(slice(layout_.username_start, layout_.username_end));
}

std::string Url::password() const {
  if (layout_.password_end == layout_.username_end) return {};
  // username_end is the ':' before the password, hence the +1.
  return std::string(slice(layout_.username_end + 1, layout_.password_end));
}

std::string Url::host() const { return std::string(slice(layout_.host_start, layout_.host_end)); }

std::string Url::pathname() const { return std::string(slice(layout_.path_start, path_end())); }

std::optional<std::string> Url::query() const {
  if (layout_.query_start == std::string::npos) return std::nullopt;
  const size_t end = layout_.fragment_start != std::string::npos ? layout_.fragment_start : href_.size();
  return std::string(slice(layout_.query_start + 1, end));
}

std::optional<std::string> Url::fragment() const {
  if (layout_.fragment_start == std::string::npos) return std::nullopt;
  return std::string(slice(layout_.fragment_start + 1, href_.size()));
}

UrlOrigin Url::origin() const {
  const std::string own_scheme = scheme();
  // For blob:, the path is parsed on its own, without a base. A parse failure, or any inner scheme
  // other than http or https, gives an opaque origin.
  if (own_scheme == "blob") {
    // A blob URL made by a page carries that page's URL as its path.
    auto inner = Url::parse(pathname());
    if (inner) {
      const std::string inner_scheme = inner->scheme();
      if (inner_scheme == "http" || inner_scheme == "https") return inner->origin();
    }
    return UrlOrigin{};
  }
  if (own_scheme == "http" || own_scheme == "https" || own_scheme == "ws" || own_scheme == "wss" ||
      own_scheme == "ftp") {
    return UrlOrigin{.opaque = false, .scheme = own_scheme, .host = host(), .port = port_};
  }
  // Every other scheme, file: included, gets an opaque origin.
  return UrlOrigin{};
}

}  // namespace lomis
