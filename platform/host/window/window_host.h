// The window host (the window, its sound and its display, on SDL2 and X11) is
// a module of its own, loaded only when a run asks for a window: a headless
// run loads no display or sound library.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/window/window_interface.h"

namespace host {

// What the module offers.
struct WindowHost {
    std::unique_ptr<WindowInterface> (*openWindow)(const WindowOptions& options, std::string& error);
    std::unique_ptr<AudioInterface> (*openAudio)(std::string& error);
    void (*onDisplayLost)(std::function<void()> onLost);  // see display_loss.h
};

// Loads the module once (beside the program, else where the build put it);
// nullptr with the reason when it cannot be loaded.
const WindowHost* windowHost(std::string& error);

// The paths the module may be loaded from (existing or not).
std::vector<std::string> windowModuleFiles();

}  // namespace host

// The module's one entry point.
extern "C" const host::WindowHost* demo_window_host();
