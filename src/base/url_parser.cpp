/*
 * Parses a URL string, optionally resolved against a base record, into a UrlRecord.
 * parse_url_record trims and cleans the input, then hands it to a single-use Parser whose run()
 * loop reads one position per step and switches on state_. Simple states look at one character;
 * others scan a whole component ahead and leave pointer_ on the last character they consumed,
 * because the loop adds one after every step. set_scheme has to run before any step that calls
 * is_path_separator, ends_authority, append_path_segment or port_state, since those read the flags
 * it caches. The first failing helper ends the parse with its error.
 */
#include "base/url_parser.h"

#include <array>
#include <cstddef>

#include "base/url_host.h"
#include "base/url_percent.h"

namespace lomis::url_detail {
namespace {

// A special scheme with its default port; "file" has none, so a port written in a file URL is
// never dropped as a default.
struct SpecialScheme {
  std::string_view name;
  std::optional<uint16_t> port;
};

constexpr std::array<SpecialScheme, 6> kSpecialSchemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

// Compares exactly, so the caller must pass a lower-cased scheme: "HTTP" returns nullptr. The
// result points into kSpecialSchemes and stays valid for the whole program.
const SpecialScheme* find_special_scheme(std::string_view scheme) {
  // Every special scheme is two to five letters long; most schemes are not.
  if (scheme.size() < 2 || scheme.size() > 5) return nullptr;
  for (const SpecialScheme& special : kSpecialSchemes) {
    if (special.name.size() == scheme.size() && special.name == scheme) return &special;
  }
  return nullptr;
}

// at() reads bytes as unsigned char (0 to 255), so -1 cannot be confused with any byte, including
// NUL.
constexpr int kEof = -1;

// Accepts '|' as well as ':', so "c|" counts as a drive letter; only the ':' form is normalised.
bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return is_windows_drive_letter(text) && text[1] == ':';
}

// A drive letter starts the text only if the end of the text, a separator, '?' or '#' follows it:
// "c:/x" and "c:" qualify, but "c:x" and "cd" do not.
bool starts_with_windows_drive_letter(std::string_view text) {
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
  if (text.size() == 2) return true;
  const char third = text[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// Only the first argument is folded, so the second must already be lower case: "%2E" matches
// "%2e".
bool equals_ascii_case_insensitive(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || equals_ascii_case_insensitive(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
  static constexpr std::array<std::string_view, 4> kForms = {"..", ".%2e", "%2e.", "%2e%2e"};
  // 2, 4 and 6 are the lengths of the four forms, so any other length is rejected without
  // comparing. ".%2E" matches the ".%2e" form.
  if (segment.size() != 2 && segment.size() != 4 && segment.size() != 6) return false;
  for (std::string_view form : kForms) {
    if (equals_ascii_case_insensitive(segment, form)) return true;
  }
  return false;
}

// The first segment of a path kept as "/seg/seg".
std::string_view first_segment(std::string_view path) {
  // Expects the path to begin with '/': "/c:/x" gives "c:", "/abc" gives "abc", and "/" gives an
  // empty view.
  if (path.empty()) return {};
  const size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

// Leading and trailing C0 controls and spaces go, and so do tabs and newlines
// anywhere: they are what copying a URL out of text tends to bring along.
std::string_view trim_c0_and_space(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Characters allowed after the first letter of a scheme.
bool is_scheme_char(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
}

enum class State {
  scheme_start,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// One Parser serves one parse. It reads input_ without owning it and fills url_, which run() moves
// out at the end. base_ may be null, and both the input and the base must outlive run().
class Parser {
 public:
  Parser(std::string_view input, const UrlRecord* base) : input_(input), base_(base) {}

  Result<UrlRecord> run();

 private:
  // Takes negative indexes, which return kEof. States set pointer_ to -1 so that the loop's
  // increment lands on index 0.
  int at(std::ptrdiff_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= input_.size()) return kEof;
    return static_cast<unsigned char>(input_[static_cast<size_t>(index)]);
  }
  // Clamps the index, so any position at or past the end gives an empty view.
  std::string_view rest_from(std::ptrdiff_t index) const {
    return input_.substr(std::min(static_cast<size_t>(index), input_.size()));
  }
  bool ends_authority(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\');
  }
  bool is_path_separator(int c) const { return c == '/' || (special_ && c == '\\'); }

  // Caches special_, file_ and default_port_ for the new scheme. The relative and file states call
  // this again with the base's scheme, or with "file", before they read those flags.
  void set_scheme(std::string scheme) {
    url_.scheme = std::move(scheme);
    const SpecialScheme* special = find_special_scheme(url_.scheme);
    special_ = special != nullptr;
    file_ = special != nullptr && special->name == "file";
    default_port_ = special != nullptr ? special->port : std::nullopt;
  }
  // Requires base_ to be non-null. The callers reach it only when the relative state was chosen
  // because a base exists.
  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }
  bool ends_path_segment(int c) const { return c == kEof || is_path_separator(c) || c == '?' || c == '#'; }
  void shorten_path();
  void append_path_segment(std::string_view segment, int terminator);

  Result<void> authority_state();
  Result<void> host_state();
  Result<void> port_state();
  Result<void> file_host_state();

  std::string_view input_;
  const UrlRecord* base_;
  UrlRecord url_;
  State state_ = State::scheme_start;
  // The index of the character the current step handles. It is signed so that it can be -1 before
  // the loop's increment.
  std::ptrdiff_t pointer_ = 0;
  // Holds a drive letter that file_host_state hands to the next path step, and is empty at all
  // other times.
  std::string buffer_;
  bool special_ = false;
  bool file_ = false;
  std::optional<uint16_t> default_port_;
};

// The path is kept as one string "/seg/seg", so removing the last segment means erasing from the
// last '/': "/a/b" becomes "/a", and "/a" becomes "". For a file URL, a path that is only "/c:" is
// left alone, so ".." cannot climb above the drive.
void Parser::shorten_path() {
  if (file_ && url_.path.size() == 3 && url_.path.find('/', 1) == std::string::npos &&
      is_normalized_windows_drive_letter(first_segment(url_.path))) {
    return;
  }
  if (url_.path.empty()) return;
  url_.path.erase(url_.path.rfind('/'));
}

// The segment as written; dot segments and drive letters read the same before
// and after percent-encoding, so they are recognised here and only other
// segments are encoded, straight into the path.
void Parser::append_path_segment(std::string_view segment, int terminator) {
  // slash tells whether another segment follows. A dot segment at the end of the input leaves a
  // trailing '/': "/a/b/.." becomes "/a" and then "/a/", while "/a/../x" adds no extra '/'.
  const bool slash = is_path_separator(terminator);
  if (is_double_dot_segment(segment)) {
    // Browsers keep a non-special path that ".." has already emptied empty,
    // so "sc://h/.." reads as "sc://h" rather than "sc://h/".
    const bool was_empty = url_.path.empty();
    shorten_path();
    if (!slash && (special_ || !was_empty)) url_.path += '/';
  } else if (is_single_dot_segment(segment)) {
    // A final "." keeps the directory form: "/a/." gives "/a/".
    if (!slash) url_.path += '/';
  } else {
    // Only the first segment of a file path is treated as a drive, and it is written with ':':
    // "c|" becomes "/c:".
    const bool drive_letter = file_ && url_.path.empty() && is_windows_drive_letter(segment);
    url_.path += '/';
    if (drive_letter) {
      url_.path += segment[0];
      url_.path += ':';
    } else {
      percent_encode_append(url_.path, segment, EncodeSet::path);
    }
  }
}

// Everything up to the last "@" is user information; the host starts after it.
Result<void> Parser::authority_state() {
  // Scans to the end of the authority without moving pointer_. Splitting at the last '@' keeps
  // earlier '@' signs in the credentials: "u:p@ss@h" gives username "u", password "p@ss" (encoded)
  // and host "h". Without an '@', the host state reads the whole authority.
  const auto start = static_cast<size_t>(pointer_);
  size_t end = start;
  while (!ends_authority(at(static_cast<std::ptrdiff_t>(end)))) ++end;
  const std::string_view authority = input_.substr(start, end - start);
  const size_t at_sign = authority.rfind('@');
  size_t host_start = start;
  if (at_sign != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at_sign);
    const size_t colon = userinfo.find(':');
    percent_encode_append(url_.username, userinfo.substr(0, colon), EncodeSet::userinfo);
    if (colon != std::string_view::npos) {
      percent_encode_append(url_.password, userinfo.substr(colon + 1), EncodeSet::userinfo);
    }
    host_start = start + at_sign + 1;
    if (host_start == end) return fail("invalid URL: credentials without a host");
  }
  state_ = State::host;
  // Set one before the host, because the loop's increment moves onto its first character.
  pointer_ = static_cast<std::ptrdiff_t>(host_start) - 1;
  return {};
}

Result<void> Parser::host_state() {
  const auto start = static_cast<size_t>(pointer_);
  size_t end = start;
  bool inside_brackets = false;
  // A ':' between brackets belongs to an IPv6 literal, so "[::1]:8080" ends the host after "]".
  for (int c = at(static_cast<std::ptrdiff_t>(end)); !ends_authority(c); c = at(static_cast<std::ptrdiff_t>(++end))) {
    if (c == ':' && !inside_brackets) break;
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
  }
  const std::string_view text = input_.substr(start, end - start);
  const bool port_follows = at(static_cast<std::ptrdiff_t>(end)) == ':';
  if (text.empty() && (port_follows || special_)) return fail("invalid URL: missing host");
  auto host = parse_host(text, special_);
  if (!host) return std::unexpected(host.error());
  url_.host = std::move(*host);
  if (port_follows) {
    state_ = State::port;
    // Left on the ':', so that the increment starts the port state at the first digit.
    pointer_ = static_cast<std::ptrdiff_t>(end);
  } else {
    state_ = State::path_start;
    pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
  }
  return {};
}

// Reads digits up to the end of the authority. Anything else there fails, for example ":8a".
Result<void> Parser::port_state() {
  const auto start = static_cast<size_t>(pointer_);
  size_t end = start;
  uint32_t value = 0;
  while (is_ascii_digit(at(static_cast<std::ptrdiff_t>(end)))) {
    // Capping at 65536 on each digit keeps long digit strings from overflowing, and still lets
    // them be rejected: "99999" ends at 65536 and fails. Leading zeros are fine, since "0080"
    // gives 80.
    value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(input_[end] - '0'), 65536);
    ++end;
  }
  if (!ends_authority(at(static_cast<std::ptrdiff_t>(end)))) return fail("invalid URL: invalid port number");
  if (end > start) {
    if (value > 65535) return fail("invalid URL: invalid port number");
    const auto port = static_cast<uint16_t>(value);
    if (port == default_port_) {
      url_.port.reset();
    } else {
      url_.port = port;
    }
  }
  state_ = State::path_start;
  pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
  return {};
}

Result<void> Parser::file_host_state() {
  const auto start = static_cast<size_t>(pointer_);
  size_t end = start;
  // A backslash always ends the host here, because a file URL is special.
  for (int c = at(static_cast<std::ptrdiff_t>(end)); c != kEof && c != '/' && c != '\\' && c != '?' && c != '#';
       c = at(static_cast<std::ptrdiff_t>(++end))) {
  }
  const std::string_view text = input_.substr(start, end - start);
  // Set one before the terminator, so the next state sees the '/' or '\' that ended the host.
  pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
  // The letter goes into buffer_ and the path state takes it in place of a scanned segment.
  // url_.path is still empty at this point, so it becomes "/c:".
  if (is_windows_drive_letter(text)) {
    // "file://c:/x" names a drive, not a host: the letter starts the path.
    buffer_ = text;
    state_ = State::path;
    return {};
  }
  if (text.empty()) {
    url_.host = "";
  } else {
    auto host = parse_host(text, true);
    if (!host) return std::unexpected(host.error());
    if (*host == "localhost") host->clear();
    url_.host = std::move(*host);
  }
  state_ = State::path_start;
  return {};
}

Result<UrlRecord> Parser::run() {
  // Each pass handles one state and then increments pointer_. A state that wants the next state to
  // see the current character decrements it first. The loop stops as soon as a step leaves
  // pointer_ at or past the end, so a state that wants end of input handled by its successor
  // leaves pointer_ on the last character.
  for (;; ++pointer_) {
    const int c = at(pointer_);
    switch (state_) {
      case State::scheme_start: {
        size_t end = static_cast<size_t>(pointer_);
        if (is_ascii_alpha(c)) {
          ++end;
          while (end < input_.size() && is_scheme_char(input_[end])) ++end;
        }
        // A scheme needs a letter, scheme characters and then a ':'. "1a:x", "a" and "//x"
        // therefore have none.
        if (end == static_cast<size_t>(pointer_) || end == input_.size() || input_[end] != ':') {
          // No scheme: read the whole input again as relative.
          state_ = State::no_scheme;
          pointer_ = -1;
          break;
        }
        std::string scheme(input_.substr(static_cast<size_t>(pointer_), end - static_cast<size_t>(pointer_)));
        for (char& letter : scheme) letter = ascii_lower(letter);
        set_scheme(std::move(scheme));
        // Left on the ':', so that the increment skips it.
        pointer_ = static_cast<std::ptrdiff_t>(end);
        if (file_) {
          state_ = State::file;
        } else if (special_ && base_ != nullptr && base_->scheme == url_.scheme) {
          state_ = State::special_relative_or_authority;
        } else if (special_) {
          state_ = State::special_authority_slashes;
        } else if (at(pointer_ + 1) == '/') {
          state_ = State::path_or_authority;
          ++pointer_;
        } else {
          url_.opaque_path = true;
          state_ = State::opaque_path;
        }
        break;
      }

      case State::no_scheme:
        if (base_ == nullptr) return fail("invalid URL: relative URL without a base");
        // A base with an opaque path accepts only a fragment: "#x" against "mailto:a" keeps the
        // base's path and query and replaces its fragment.
        if (base_->opaque_path && c != '#') {
          return fail("invalid URL: relative URL against a base URL with an opaque path");
        }
        if (base_->opaque_path) {
          set_scheme(base_->scheme);
          url_.path = base_->path;
          url_.opaque_path = true;
          url_.query = base_->query;
          url_.fragment = "";
          state_ = State::fragment;
        } else if (base_->scheme != "file") {
          state_ = State::relative;
          --pointer_;
        } else {
          state_ = State::file;
          --pointer_;
        }
        break;

      case State::special_relative_or_authority:
        // A "//" after a same-scheme special prefix starts a new authority; anything else resolves
        // against the base.
        if (c == '/' && at(pointer_ + 1) == '/') {
          state_ = State::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          state_ = State::relative;
          --pointer_;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state_ = State::authority;
        } else {
          state_ = State::path;
          --pointer_;
        }
        break;

      case State::relative:
        set_scheme(base_->scheme);
        // Here c is the first character after the scheme, or of the whole input when there was
        // none.
        if (is_path_separator(c)) {
          state_ = State::relative_slash;
        } else {
          copy_authority_from_base();
          url_.path = base_->path;
          url_.query = base_->query;
          // A new query replaces the base's query, and a lone fragment keeps it.
          if (c == '?') {
            url_.query = "";
            state_ = State::query;
          } else if (c == '#') {
            url_.fragment = "";
            state_ = State::fragment;
          } else if (c != kEof) {
            url_.query.reset();
            shorten_path();
            state_ = State::path;
            --pointer_;
          }
        }
        break;

      case State::relative_slash:
        // Against a base, "/x" keeps the base's authority and "//h" names a new host. Special
        // schemes also accept backslashes here.
        if (special_ && (c == '/' || c == '\\')) {
          state_ = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state_ = State::authority;
        } else {
          copy_authority_from_base();
          state_ = State::path;
          --pointer_;
        }
        break;

      case State::special_authority_slashes:
        state_ = State::special_authority_ignore_slashes;
        // Consumes "//" when present, but does not require it: with no same-scheme base, "http:h"
        // still gets host "h".
        if (c == '/' && at(pointer_ + 1) == '/') {
          ++pointer_;
        } else {
          --pointer_;
        }
        break;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state_ = State::authority;
          --pointer_;
        }
        break;

      case State::authority:
        if (auto step = authority_state(); !step) return std::unexpected(step.error());
        break;

      case State::host:
        if (auto step = host_state(); !step) return std::unexpected(step.error());
        break;

      case State::port:
        if (auto step = port_state(); !step) return std::unexpected(step.error());
        break;

      case State::file:
        set_scheme("file");
        url_.host = "";
        if (c == '/' || c == '\\') {
          state_ = State::file_slash;
        } else if (base_ != nullptr && base_->scheme == "file") {
          url_.host = base_->host;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query = "";
            state_ = State::query;
          } else if (c == '#') {
            url_.fragment = "";
            state_ = State::fragment;
          } else if (c != kEof) {
            url_.query.reset();
            if (!starts_with_windows_drive_letter(rest_from(pointer_))) {
              shorten_path();
            } else {
              url_.path.clear();
            }
            state_ = State::path;
            --pointer_;
          }
        } else {
          state_ = State::path;
          --pointer_;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state_ = State::file_host;
        } else {
          if (base_ != nullptr && base_->scheme == "file") {
            url_.host = base_->host;
            const std::string_view drive = first_segment(base_->path);
            if (!starts_with_windows_drive_letter(rest_from(pointer_)) &&
                is_normalized_windows_drive_letter(drive)) {
              url_.path += '/';
              url_.path += drive;
            }
          }
          state_ = State::path;
          --pointer_;
        }
        break;

      case State::file_host:
        if (auto step = file_host_state(); !step) return std::unexpected(step.error());
        break;

      case State::path_start:
        // A leading separator is consumed here, because the path state writes its own '/'. For a
        // special scheme, end of input still reaches the path state and gives the path "/".
        if (special_) {
          state_ = State::path;
          if (c != '/' && c != '\\') --pointer_;
        } else if (c == '?') {
          url_.query = "";
          state_ = State::query;
        } else if (c == '#') {
          url_.fragment = "";
          state_ = State::fragment;
        } else if (c != kEof) {
          state_ = State::path;
          if (c != '/') --pointer_;
        }
        break;

      case State::path: {
        auto end = static_cast<size_t>(pointer_);
        // Scans one segment. pointer_ is then left on its terminator, so the increment skips a '/'
        // and the next step reads the following segment in this same state.
        for (int d = c; !ends_path_segment(d); d = at(static_cast<std::ptrdiff_t>(++end))) {
        }
        // A drive letter that file host parsing handed over stands for the segment.
        const std::string_view segment =
            buffer_.empty() ? input_.substr(static_cast<size_t>(pointer_), end - static_cast<size_t>(pointer_))
                            : std::string_view(buffer_);
        const int terminator = at(static_cast<std::ptrdiff_t>(end));
        append_path_segment(segment, terminator);
        buffer_.clear();
        pointer_ = static_cast<std::ptrdiff_t>(end);
        if (terminator == '?') {
          url_.query = "";
          state_ = State::query;
        } else if (terminator == '#') {
          url_.fragment = "";
          state_ = State::fragment;
        }
        break;
      }

      case State::opaque_path:
        if (c == '?') {
          url_.query = "";
          state_ = State::query;
        } else if (c == '#') {
          url_.fragment = "";
          state_ = State::fragment;
        } else if (c != kEof) {
          // The rest up to '?' or '#' is encoded with only the C0 control set. pointer_ is left
          // before that character so the next step handles it.
          auto end = static_cast<size_t>(pointer_);
          for (int d = c; d != kEof && d != '?' && d != '#'; d = at(static_cast<std::ptrdiff_t>(++end))) {
          }
          percent_encode_append(url_.path, input_.substr(static_cast<size_t>(pointer_), end - static_cast<size_t>(pointer_)),
                                EncodeSet::c0_control);
          pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
        }
        break;

      case State::query: {
        // Every transition into this state first sets url_.query to "", which the dereference
        // relies on. The query runs to the first '#', and any '?' inside it stays in the query.
        size_t end = input_.find('#', static_cast<size_t>(pointer_));
        if (end == std::string_view::npos) end = input_.size();
        percent_encode_append(*url_.query, input_.substr(static_cast<size_t>(pointer_), end - static_cast<size_t>(pointer_)),
                              special_ ? EncodeSet::special_query : EncodeSet::query);
        // Left on the '#', so the increment skips it. Every transition into the fragment state has
        // likewise set url_.fragment to "" first.
        pointer_ = static_cast<std::ptrdiff_t>(end);
        if (end < input_.size()) {
          url_.fragment = "";
          state_ = State::fragment;
        }
        break;
      }

      case State::fragment:
        // The fragment takes all the remaining input, including any later '#'.
        percent_encode_append(*url_.fragment, rest_from(pointer_), EncodeSet::fragment);
        pointer_ = static_cast<std::ptrdiff_t>(input_.size());
        break;
    }
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
  }
  return std::move(url_);
}

}  // namespace

// Expects a lower-cased scheme, as find_special_scheme compares exactly.
bool is_special_scheme(std::string_view scheme) { return find_special_scheme(scheme) != nullptr; }

std::optional<uint16_t> default_port(std::string_view scheme) {
  const SpecialScheme* special = find_special_scheme(scheme);
  return special != nullptr ? special->port : std::nullopt;
}

// Tabs and newlines inside the text are removed by copying, and only when one is present. UTF-8 is
// repaired only when a non-ASCII byte exists. text may point into without_tabs or repaired, both
// of which live until run() returns.
Result<UrlRecord> parse_url_record(std::string_view input, const UrlRecord* base) {
  std::string_view text = trim_c0_and_space(input);
  bool has_tab_or_newline = false;
  bool has_non_ascii = false;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The byte < 0x20 test is a cheap filter, checked before is_tab_or_newline.
    has_tab_or_newline = has_tab_or_newline || (byte < 0x20 && is_tab_or_newline(c));
    has_non_ascii = has_non_ascii || byte >= 0x80;
  }
  std::string without_tabs;
  if (has_tab_or_newline) {
    without_tabs.reserve(text.size());
    for (char c : text) {
      if (!is_tab_or_newline(c)) without_tabs.push_back(c);
    }
    text = without_tabs;
  }
  // Broken UTF-8 is read the way a browser decodes it, one U+FFFD per bad sequence.
  std::optional<std::string> repaired = has_non_ascii ? repair_utf8(text) : std::nullopt;
  if (repaired) text = *repaired;
  return Parser(text, base).run();
}

}  // namespace lomis::url_detail
