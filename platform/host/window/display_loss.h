// A window's X display that goes away (the server ends, the connection
// breaks): Xlib would end the process at once; instead the host finishes its
// outputs and exits with the window's status.
#pragma once

#include <functional>

namespace host {

// From now on, a lost X connection calls `onLost`, which must not return
// (it finishes the run and exits). An empty function restores Xlib's default.
void onDisplayLost(std::function<void()> onLost);

}  // namespace host
