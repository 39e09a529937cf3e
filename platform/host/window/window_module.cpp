// The window module's entry point: the window, its sound and the watch on its
// display, for a run that loaded the module.
#include "platform/host/window/audio.h"
#include "platform/host/window/display_loss.h"
#include "platform/host/window/window.h"
#include "platform/host/window/window_host.h"

extern "C" __attribute__((visibility("default"))) const host::WindowHost* demo_window_host() {
    static const host::WindowHost entry{
        [](const host::WindowOptions& options, std::string& error) -> std::unique_ptr<host::WindowInterface> {
            return host::Window::open(options, error);
        },
        [](std::string& error) -> std::unique_ptr<host::AudioInterface> { return host::Audio::open(error); },
        &host::onDisplayLost};
    return &entry;
}
