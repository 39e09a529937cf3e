/*
 * Loads the window module on the first call and keeps the outcome for the rest of the process: the
 * module's table on success, otherwise the reason, which later calls hand back without another
 * attempt.
 */
#include "platform/host/window_host.h"

#include "platform/host/module_loader.h"

namespace host {

const WindowHost* windowHost(std::string& error) {
    static const WindowHost* host = nullptr;
    static std::string why;
    if (host) return host;
    if (!why.empty()) {
        error = why;
        return nullptr;
    }
    std::string reason;
    if (void* f = loadModule(DEMO_WINDOW_MODULE_NAME, DEMO_WINDOW_MODULE_PATH, "demo_window_host", reason)) {
        if ((host = reinterpret_cast<const WindowHost* (*)()>(f)())) return host;
        reason = "its entry gave nothing";
    }
    why = "the window module cannot be loaded (" + reason + ")";
    error = why;
    return nullptr;
}

}  // namespace host
