/*
 * Finds a shared module on disk, opens it with dlopen and looks up one function in it. loadModule
 * walks the list that moduleCandidates builds and stops at the first path that exists, opens and
 * has the entry; otherwise it reports the last failure.
 */
#include "platform/host/modules/module_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace host {

std::vector<std::string> moduleCandidates(const char* file, const char* builtAt) {
    std::vector<std::string> out;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        out.push_back((exe.parent_path() / file).string());
        out.push_back((exe.parent_path() / DEMO_MODULE_FROM_BIN / file).lexically_normal().string());
    }
    out.push_back(builtAt);
    return out;
}

void* loadModule(const char* file, const char* builtAt, const char* entry, std::string& error) {
    std::string tried;
    for (const std::string& path : moduleCandidates(file, builtAt)) {
        std::error_code ec;
        // An absent path leaves `tried` alone, so "not found" is reported only when no candidate
        // was there to open.
        if (!std::filesystem::exists(path, ec)) continue;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            tried = dlerror();
            continue;
        }
        if (void* f = dlsym(module, entry)) return f;
        tried = path + ": not the module it should be (no " + entry + ")";
    }
    error = tried.empty() ? std::string(file) + " not found" : tried;
    return nullptr;
}

}  // namespace host
