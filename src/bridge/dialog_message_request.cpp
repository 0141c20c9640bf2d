/*
 * Decodes the page's message box arguments. A buttons value is either a standard set name, looked
 * up in a fixed table, or a one-key map that names a custom form with its own labels. Both yield
 * parallel label and result lists. read_message_box_call reads message, title, kind and buttons in
 * that order, returns the first error it meets, and falls back to the single "Ok" set.
 * message_result later maps the index the native box reports back through the stored results.
 */
#include "bridge/dialog_message_request.h"

#include <algorithm>
#include <cctype>

namespace lomis {
namespace {

struct ButtonEntry {
  const char* label;
  const char* result;
};

struct StandardButtons {
  const char* name;
  std::vector<ButtonEntry> buttons;
};

// The table is built on first use. Results are the names the page receives; for "OK" they differ
// from the shown label only in case.
const std::vector<StandardButtons>& standard_buttons() {
  static const std::vector<StandardButtons> table = {
      {"Ok", {{"OK", "Ok"}}},
      {"OkCancel", {{"OK", "Ok"}, {"Cancel", "Cancel"}}},
      {"YesNo", {{"Yes", "Yes"}, {"No", "No"}}},
      {"YesNoCancel", {{"Yes", "Yes"}, {"No", "No"}, {"Cancel", "Cancel"}}},
  };
  return table;
}

// The custom forms carry their own labels: one text, or an array of exactly `count` texts.
struct CustomButtons {
  const char* name;
  size_t count;
};
// Count 1 takes a bare string; counts 2 and 3 take arrays of exactly that length.
constexpr CustomButtons kCustomButtons[] = {
    {"OkCustom", 1},
    {"OkCancelCustom", 2},
    {"YesNoCancelCustom", 3},
};

struct KindEntry {
  const char* name;
  platform::MessageKind kind;
};
constexpr KindEntry kKinds[] = {
    {"info", platform::MessageKind::info},
    {"warning", platform::MessageKind::warning},
    {"error", platform::MessageKind::error},
};

// Each byte is cast to unsigned char before tolower, because tolower's argument must be
// representable as unsigned char.
std::string lowercase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

template <class Table>
std::string variant_list(const Table& table) {
  std::string list;
  // For the standard table this yields "`Ok`, `OkCancel`, `YesNo`, `YesNoCancel`", which goes into
  // the unknown-variant error text.
  for (const auto& entry : table) list += (list.empty() ? "`" : ", `") + std::string(entry.name) + "`";
  return list;
}

std::expected<MessageButtons, std::string> read_standard(const std::string& name) {
  for (const StandardButtons& entry : standard_buttons()) {
    // Names match case-sensitively, so "ok" is an unknown variant.
    if (name != entry.name) continue;
    MessageButtons buttons;
    for (const ButtonEntry& button : entry.buttons) {
      buttons.labels.emplace_back(button.label);
      buttons.results.emplace_back(button.result);
    }
    return buttons;
  }
  return std::unexpected("unknown variant `" + name + "`, expected one of " + variant_list(standard_buttons()));
}

std::expected<MessageButtons, std::string> read_custom(const std::string& name, const OrderedJson& labels) {
  const CustomButtons* form = nullptr;
  for (const CustomButtons& entry : kCustomButtons) {
    // A key that names a standard set, such as "YesNo", is not in this table and is refused as an
    // unknown variant.
    if (name == entry.name) form = &entry;
  }
  if (form == nullptr) {
    return std::unexpected("unknown variant `" + name + "`, expected one of " + variant_list(kCustomButtons));
  }
  MessageButtons buttons;
  if (form->count == 1) {
    if (!labels.is_string()) return std::unexpected(CommandArgs::invalid_type(labels, "a string"));
    buttons.labels.push_back(labels.get<std::string>());
  } else {
    const std::string tuple = "a tuple of size " + std::to_string(form->count);
    if (!labels.is_array()) return std::unexpected(CommandArgs::invalid_type(labels, tuple));
    if (labels.size() != form->count) {
      return std::unexpected("invalid length " + std::to_string(labels.size()) + ", expected " + tuple);
    }
    for (const OrderedJson& label : labels) {
      if (!label.is_string()) return std::unexpected(CommandArgs::invalid_type(label, "a string"));
      buttons.labels.push_back(label.get<std::string>());
    }
  }
  // Custom buttons answer with their own label text. For example, {"OkCancelCustom": ["Send",
  // "Drop"]} gives results ["Send", "Drop"].
  buttons.results = buttons.labels;
  return buttons;
}

}  // namespace

platform::MessageKind message_kind(std::string_view text) {
  const std::string lower = lowercase(text);
  for (const KindEntry& entry : kKinds) {
    if (lower == entry.name) return entry.kind;
  }
  return platform::MessageKind::info;
}

std::expected<MessageButtons, std::string> read_message_buttons(const OrderedJson& value) {
  if (value.is_string()) return read_standard(value.get<std::string>());
  if (value.is_object()) {
    // An empty object is refused here, and so is one with two keys such as {"OkCustom": "A",
    // "YesNo": 1}.
    if (value.size() != 1) {
      return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected a map with a single key");
    }
    // The single key selects the custom form, and its value holds that form's labels.
    return read_custom(value.begin().key(), value.begin().value());
  }
  return std::unexpected(CommandArgs::invalid_type(value, "a buttons name or a map with a single key"));
}

Result<MessageBoxCall> read_message_box_call(const CommandArgs& args, const std::string& default_title,
                                             const std::string& window_label) {
  auto message = args.string("message");
  if (!message) return std::unexpected(message.error());
  auto title = args.optional_string("title");
  if (!title) return std::unexpected(title.error());
  auto kind = args.optional_string("kind");
  if (!kind) return std::unexpected(kind.error());
  auto buttons_value = args.optional("buttons");
  if (!buttons_value) return std::unexpected(buttons_value.error());

  // The "Ok" row is present in the static table, so this dereference has a value.
  MessageButtons buttons = *read_standard("Ok");
  // A null pointer means the page gave no buttons, which keeps the "Ok" default.
  if (*buttons_value != nullptr) {
    auto read = read_message_buttons(**buttons_value);
    // The decoder's reason is wrapped as an invalid "buttons" argument error.
    if (!read) return std::unexpected(args.invalid("buttons", read.error()));
    buttons = std::move(*read);
  }
  return MessageBoxCall{
      .request =
          platform::MessageBoxRequest{
              .kind = message_kind(kind->value_or("info")),
              .title = title->value_or(default_title),
              .message = std::move(*message),
              .buttons = std::move(buttons.labels),
              .default_button = 0,
              .parent_label = window_label,
          },
      .results = std::move(buttons.results),
  };
}

std::string message_result(const std::vector<std::string>& results, std::optional<size_t> pressed) {
  // With no results there is nothing to answer, so an empty string is returned.
  if (results.empty()) return {};
  // An out-of-range index is answered like a close. For example, pressed 5 with ["Yes", "No",
  // "Cancel"] gives "Cancel".
  if (!pressed || *pressed >= results.size()) return results.back();
  return results[*pressed];
}

}  // namespace lomis
