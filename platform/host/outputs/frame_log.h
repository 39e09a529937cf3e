// The frame log: one line per frame, the same for every host.
#pragma once

#include <cstdint>
#include <string>

#include "platform/frame.h"

namespace host {

// "frame microseconds width height hz hash\n": the virtual time of the frame's
// end, the refresh with two decimals, the frame's hash (frameHash) as 16
// lower-case hex digits.
std::string frameLogLine(const pc::Frame& f, std::uint64_t hash);

}  // namespace host
