// The frame log: one line per frame, the same for every host.
#pragma once

#include <string>

#include "platform/vga/vga.h"

namespace host {

// "frame microseconds width height hz hash\n": the virtual time of the frame's
// end, the refresh with two decimals, the hash of its RGB bytes in hex.
std::string frameLogLine(const pc::Frame& f);

}  // namespace host
