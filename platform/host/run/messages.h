// Host lines that explain how a run ended, in the terms of the person who ran it.
#pragma once

#include <string>

#include "platform/dos/dos_kernel.h"

namespace host {

// After a program stopped with `status`: the file DOS could not open and the
// folder it looked in, `dir` (empty: the current folder), given with --dir or
// not. Empty when no open failed or the program ended well.
std::string failedOpenNote(const pc::DosKernel& dos, int status, const std::string& dir, bool dirGiven);

}  // namespace host
