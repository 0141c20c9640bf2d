#pragma once
// The default window icon. GTK 4 windows take icons by name only, so the pixels are written
// as a PNG into a private icon-theme directory that is added to the display's icon theme.

#include <string>

#include "base/result.h"
#include "platform/platform.h"

namespace lomis::platform::gtk {

class DefaultWindowIcon {
 public:
  explicit DefaultWindowIcon(std::string application_id);
  ~DefaultWindowIcon();
  DefaultWindowIcon(const DefaultWindowIcon&) = delete;
  DefaultWindowIcon& operator=(const DefaultWindowIcon&) = delete;

  // Writes the icon and, when a display is open, makes it every window's default icon.
  Status set(ImageView icon);
  // Applies an icon set before the display was opened. Does nothing when there is none.
  void apply_to_display();

 private:
  std::string application_id_;
  // The private directory of the current icon; empty while no icon is written.
  std::string root_;
  bool applied_ = false;
};

}  // namespace lomis::platform::gtk
