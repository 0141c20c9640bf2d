/*
 * Converts "Mod+Mod+Key" strings into GTK accelerator syntax. It splits on '+', maps each modifier
 * name case-insensitively through kModifiers, and keeps the last piece as the key. The result is
 * checked with gtk_accelerator_parse before it is returned.
 */
#include "platform/gtk/gtk_menu_accelerator.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace lomis::platform::gtk {
namespace {

struct ModifierName {
  std::string_view name;
  std::string_view gtk;
};

constexpr ModifierName kModifiers[] = {
    {"cmdorctrl", "<Control>"}, {"commandorcontrol", "<Control>"}, {"cmd", "<Control>"},
    {"command", "<Control>"},   {"ctrl", "<Control>"},             {"control", "<Control>"},
    {"shift", "<Shift>"},       {"alt", "<Alt>"},                  {"option", "<Alt>"},
    {"super", "<Super>"},
};

std::string lowercase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

}  // namespace

Result<std::string> gtk_accelerator(const std::string& accelerator) {
  auto invalid = [&] { return fail("invalid accelerator `" + accelerator + "`"); };
  std::string modifiers;
  std::string_view rest = accelerator;
  while (true) {
    size_t plus = rest.find('+');
    // A trailing "+" is the key itself ("Ctrl++").
    if (plus == std::string_view::npos || plus + 1 == rest.size()) break;
    std::string name = lowercase(rest.substr(0, plus));
    auto modifier = std::find_if(std::begin(kModifiers), std::end(kModifiers),
                                 [&](const ModifierName& m) { return m.name == name; });
    if (modifier == std::end(kModifiers)) return invalid();
    modifiers += modifier->gtk;
    rest.remove_prefix(plus + 1);
  }
  // Input that ends right after a modifier separator leaves no key.
  if (rest.empty()) return invalid();
  // A one-character key is lowercased ("N" becomes "n"); longer names such as "F5" keep their
  // case.
  std::string key = rest.size() == 1 ? lowercase(rest) : std::string(rest);
  // A literal "+" key is written with GTK's key name "plus".
  if (key == "+") key = "plus";
  std::string result = modifiers + key;
  guint keyval = 0;
  GdkModifierType mods{};
  // A keyval of 0 means GTK did not recognise the key.
  if (!gtk_accelerator_parse(result.c_str(), &keyval, &mods) || keyval == 0) return invalid();
  return result;
}

}  // namespace lomis::platform::gtk
