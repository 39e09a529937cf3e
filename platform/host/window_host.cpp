#include "platform/host/window_host.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace host {

namespace {

// Beside the running program, then in the installed library folder relative
// to it, then where the build put it.
std::vector<std::string> candidates() {
    std::vector<std::string> out;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        out.push_back((exe.parent_path() / DEMO_WINDOW_MODULE_NAME).string());
        out.push_back((exe.parent_path() / DEMO_WINDOW_MODULE_FROM_BIN / DEMO_WINDOW_MODULE_NAME).lexically_normal().string());
    }
    out.push_back(DEMO_WINDOW_MODULE_PATH);
    return out;
}

}  // namespace

const WindowHost* windowHost(std::string& error) {
    static const WindowHost* host = nullptr;
    static std::string why;
    if (host) return host;
    if (!why.empty()) {
        error = why;
        return nullptr;
    }
    std::string tried;
    for (const std::string& path : candidates()) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) continue;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            tried = dlerror();
            continue;
        }
        // Never closed: the window's libraries stay until the process ends.
        auto entry = reinterpret_cast<const WindowHost* (*)()>(dlsym(module, "demo_window_host"));
        if (entry && (host = entry())) return host;
        tried = path + ": not a window module";
    }
    why = "the window module cannot be loaded (" + (tried.empty() ? std::string(DEMO_WINDOW_MODULE_NAME) + " not found" : tried) + ")";
    error = why;
    return nullptr;
}

}  // namespace host
