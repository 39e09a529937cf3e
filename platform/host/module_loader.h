// The host's modules bring the libraries a plain headless run must not load:
// the window's (SDL2, X11) and the recorder's (FFmpeg). A run loads one only
// when it asks for what the module does.
#pragma once

#include <string>

namespace host {

// Opens the module `file` (beside the running program, then in the installed
// library folder relative to it, then at `builtAt`, where the build put it)
// and returns its function `entry`; nullptr with the reason when it cannot.
// A module once opened stays until the process ends.
void* loadModule(const char* file, const char* builtAt, const char* entry, std::string& error);

}  // namespace host
