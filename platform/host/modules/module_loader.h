// The host's modules bring the libraries a plain headless run must not load:
// the window's (SDL2, X11) and the recorder's (FFmpeg). A run loads one only
// when it asks for what the module does.
#pragma once

#include <string>
#include <vector>

namespace host {

// Opens the module `file` (beside the running program, then in the installed
// library folder relative to it, then at `builtAt`, where the build put it)
// and returns its function `entry`; nullptr with the reason when it cannot.
// A module once opened stays until the process ends.
void* loadModule(const char* file, const char* builtAt, const char* entry, std::string& error);

// The paths loadModule tries for `file`, in its order (existing or not).
std::vector<std::string> moduleCandidates(const char* file, const char* builtAt);

// The table of calls a module offers (its entry returns it), loaded once: the
// second call gives the same table, or the same reason, `what` naming the
// module in it.
template <class Host>
const Host* moduleHost(const char* file, const char* builtAt, const char* entry, const char* what,
                       std::string& error) {
    static const Host* host = nullptr;
    static std::string why;
    if (host) return host;
    if (why.empty()) {
        std::string reason;
        if (void* f = loadModule(file, builtAt, entry, reason)) {
            if ((host = reinterpret_cast<const Host* (*)()>(f)())) return host;
            reason = "its entry gave nothing";
        }
        why = std::string(what) + " cannot be loaded (" + reason + ")";
    }
    error = why;
    return nullptr;
}

}  // namespace host
