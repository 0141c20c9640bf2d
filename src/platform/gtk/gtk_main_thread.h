#pragma once
// Hands work to the GTK main thread from any thread.

#include <functional>

namespace lomis::platform::gtk {

// Any thread: queues `task` on the default main context. A task still queued when the
// process ends is never run.
void run_on_main(std::function<void()> task);

}  // namespace lomis::platform::gtk
