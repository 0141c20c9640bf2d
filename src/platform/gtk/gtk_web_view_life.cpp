/*
 * Releases, on destruction, every request reference handed over by keep_unanswered.
 */
#include "platform/gtk/gtk_web_view_life.h"

namespace lomis::platform::gtk {

WebViewLife::~WebViewLife() {
  for (WebKitURISchemeRequest* request : unanswered_) g_object_unref(request);
}

}  // namespace lomis::platform::gtk
