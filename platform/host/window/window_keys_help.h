// The window's keys as --help lists them, for a run that has no window and
// includes nothing of SDL: the text comes from the key table (window_keys.cpp).
#pragma once

#include <string>

namespace host {

// The "Keys in the window" block of --help.
std::string windowKeysHelp();

}  // namespace host
