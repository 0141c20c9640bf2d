/*
 * Turns the page's options object into a platform file panel request for opening or saving, and
 * turns the panel's chosen paths back into the page's answer. OptionsReader reads each member,
 * treating null as absent and recording only the first refusal; the readers go on returning
 * defaults after a refusal, and the call is failed once every member has been read. A refusal is
 * reported as an invalid options argument.
 */
#include "bridge/dialog_file_request.h"

#include <filesystem>
#include <system_error>

namespace lomis {
namespace {

using Reason = std::string;

// Reads the optional members of one options object; the first refusal is kept as the
// decoder's reason for the whole "options" value.
class OptionsReader {
 public:
  explicit OptionsReader(const OrderedJson& object) : object_(object) {}

  const OrderedJson* member(const char* key) const {
    auto it = object_.find(key);
    // A null member is treated as absent, so its default applies.
    return it == object_.end() || it->is_null() ? nullptr : &*it;
  }

  std::optional<std::string> string(const char* key) {
    const OrderedJson* value = member(key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) {
      refuse(CommandArgs::invalid_type(*value, "a string"));
      // Returns nothing so the caller's default is used; the call still fails at the end through
      // the kept refusal.
      return std::nullopt;
    }
    return value->get<std::string>();
  }

  std::optional<bool> boolean(const char* key) {
    const OrderedJson* value = member(key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_boolean()) {
      refuse(CommandArgs::invalid_type(*value, "a boolean"));
      return std::nullopt;
    }
    return value->get<bool>();
  }

  std::vector<platform::FileFilter> filters() {
    std::vector<platform::FileFilter> filters;
    const OrderedJson* value = member("filters");
    if (value == nullptr) return filters;
    if (!value->is_array()) {
      refuse(CommandArgs::invalid_type(*value, "a sequence"));
      return filters;
    }
    for (const OrderedJson& entry : *value) {
      auto filter = read_filter(entry);
      if (!filter) {
        refuse(filter.error());
        // One bad entry empties the whole list rather than keeping the entries read before it.
        return {};
      }
      filters.push_back(std::move(*filter));
    }
    return filters;
  }

  const std::optional<Reason>& refusal() const { return refusal_; }

 private:
  static std::expected<platform::FileFilter, Reason> read_filter(const OrderedJson& entry) {
    // Checked in order: a map, then name, then extensions, then each extension; {name: "Images",
    // extensions: ["png", 1]} fails with "invalid type: integer `1`, expected a string".
    if (!entry.is_object()) return std::unexpected(CommandArgs::invalid_type(entry, "a map"));
    auto name = entry.find("name");
    if (name == entry.end()) return std::unexpected(Reason("missing field `name`"));
    if (!name->is_string()) return std::unexpected(CommandArgs::invalid_type(*name, "a string"));
    auto extensions = entry.find("extensions");
    if (extensions == entry.end()) return std::unexpected(Reason("missing field `extensions`"));
    if (!extensions->is_array()) return std::unexpected(CommandArgs::invalid_type(*extensions, "a sequence"));
    platform::FileFilter filter{.name = name->get<std::string>(), .extensions = {}};
    for (const OrderedJson& extension : *extensions) {
      if (!extension.is_string()) return std::unexpected(CommandArgs::invalid_type(extension, "a string"));
      filter.extensions.push_back(extension.get<std::string>());
    }
    return filter;
  }

  void refuse(Reason reason) {
    // Later refusals are dropped, so the reason names the first bad member in reading order.
    if (!refusal_) refusal_ = std::move(reason);
  }

  const OrderedJson& object_;
  std::optional<Reason> refusal_;
};

// The options object, or the argument error for a missing or malformed one.
Result<const OrderedJson*> options_object(const CommandArgs& args) {
  auto options = args.required("options");
  if (!options) return std::unexpected(options.error());
  if (!(*options)->is_object()) {
    // A null options value gets past required and fails here as "invalid type: null, expected a
    // map".
    return std::unexpected(args.invalid("options", CommandArgs::invalid_type(**options, "a map")));
  }
  return *options;
}

// What open and save share: title, filters, defaultPath, canCreateDirectories.
void read_common(OptionsReader& reader, platform::FilePanelRequest& request) {
  // Members are read in this order, which decides whose refusal is reported: title, filters,
  // defaultPath, canCreateDirectories.
  request.title = reader.string("title").value_or("");
  request.filters = reader.filters();
  if (auto path = reader.string("defaultPath")) apply_default_path(*path, request);
  // Left empty when absent, not defaulted to false.
  request.can_create_folders = reader.boolean("canCreateDirectories");
}

}  // namespace

void apply_default_path(const std::string& path, platform::FilePanelRequest& request) {
  std::error_code error;
  if (path.empty()) return;
  // A failed check reports no error and counts as not a directory, so the path is split below.
  if (std::filesystem::is_directory(path, error)) {
    request.folder = path;
    return;
  }
  const std::filesystem::path given(path);
  if (given.has_parent_path()) request.folder = given.parent_path().string();
  // "/tmp/report.txt" gives folder "/tmp" and file name "report.txt"; "report.txt" alone gives
  // only the file name.
  if (given.has_filename()) request.file_name = given.filename().string();
}

Result<FilePanelCall> read_open_panel_call(const CommandArgs& args, const std::string& window_label) {
  auto options = options_object(args);
  if (!options) return std::unexpected(options.error());
  OptionsReader reader(**options);
  FilePanelCall call;
  call.request.kind = platform::FilePanelKind::open;
  call.request.parent_label = window_label;
  read_common(reader, call.request);
  call.request.multiple = reader.boolean("multiple").value_or(false);
  call.request.directories = reader.boolean("directory").value_or(false);
  call.recursive = reader.boolean("recursive").value_or(false);
  // Accepted for the page's sake; this desktop's panels have no such modes.
  (void)reader.string("pickerMode");
  (void)reader.string("fileAccessMode");
  if (reader.refusal()) return std::unexpected(args.invalid("options", *reader.refusal()));
  return call;
}

Result<FilePanelCall> read_save_panel_call(const CommandArgs& args, const std::string& window_label) {
  auto options = options_object(args);
  if (!options) return std::unexpected(options.error());
  OptionsReader reader(**options);
  FilePanelCall call;
  call.request.kind = platform::FilePanelKind::save;
  call.request.parent_label = window_label;
  read_common(reader, call.request);
  if (reader.refusal()) return std::unexpected(args.invalid("options", *reader.refusal()));
  return call;
}

OrderedJson open_panel_answer(const std::optional<std::vector<std::string>>& paths, bool multiple) {
  // No paths, whether the panel gave none or an empty list, answer null.
  if (!paths || paths->empty()) return nullptr;
  // A single pick answers with the first path as a string; with multiple an array, even for one
  // path.
  if (!multiple) return paths->front();
  OrderedJson array = OrderedJson::array();
  for (const std::string& path : *paths) array.push_back(path);
  return array;
}

OrderedJson save_panel_answer(const std::optional<std::vector<std::string>>& paths) {
  if (!paths || paths->empty()) return nullptr;
  return paths->front();
}

}  // namespace lomis
