// The window module's entry point: the window, its sound and the watch on its
// display, for a run that loaded the module.
#include "platform/host/display_loss.h"
#include "platform/host/window_host.h"

extern "C" __attribute__((visibility("default"))) const host::WindowHost* demo_window_host() {
    static const host::WindowHost entry{&host::Window::open, &host::Audio::open, &host::onDisplayLost};
    return &entry;
}
