/*
 * Serves two page commands that act on the calling page's own window, found by the call's window
 * label. handle_page_command looks the command name up in kPageCommands; each handler checks the
 * window exists, reads its arguments and answers with reject or resolve(nullptr).
 */
#include "app/page_commands.h"

#include "bridge/command_table.h"

namespace lomis {

namespace {

constexpr const char* kWindowNotFoundText = "window not found";

void set_window_title(const PageCall& call) {
  platform::Platform& platform = call.app.platform();
  if (!platform.has_window(call.window_label)) return call.reject(kWindowNotFoundText);
  auto title = call.args().string("title");
  if (!title) return call.reject(title.error());
  platform.set_title(call.window_label, *title);
  call.resolve(nullptr);
}

void set_titlebar_color(const PageCall& call) {
  platform::Platform& platform = call.app.platform();
  if (!platform.has_window(call.window_label)) return call.reject(kWindowNotFoundText);
  CommandArgs args = call.args();
  // All three components are read before anything changes, so one that cannot be read rejects the
  // call and leaves the colour as it was.
  double components[3] = {};
  const char* keys[3] = {"r", "g", "b"};
  for (int i = 0; i < 3; ++i) {
    auto component = args.number(keys[i]);
    if (!component) return call.reject(component.error());
    components[i] = *component;
  }
  if (platform.has_native_window(call.window_label)) {
    // Components arrive on a 0 to 255 scale: r=255, g=128, b=0 become 1.0, about 0.502 and 0.0,
    // with alpha 1. Without a native window the call still resolves.
    platform.set_background_color(call.window_label,
                                  platform::Color{components[0] / 255.0, components[1] / 255.0, components[2] / 255.0, 1.0});
  }
  call.resolve(nullptr);
}

using PageCommand = void (*)(const PageCall&);
struct PageCommandEntry {
  const char* name;
  PageCommand run;
};
constexpr PageCommandEntry kPageCommands[] = {
    {"set_window_title", set_window_title},
    {"set_titlebar_color", set_titlebar_color},
};

}  // namespace

bool handle_page_command(PageCall& call) {
  const PageCommandEntry* entry = find_command(kPageCommands, call.command);
  if (entry == nullptr) return false;
  entry->run(call);
  return true;
}

}  // namespace lomis
