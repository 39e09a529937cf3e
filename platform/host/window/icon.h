// The programs' icon, drawn in code: colour bars rolling over a dark screen
// and a ball, for the window and for the desktop entries.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// size x size pixels, RGBA, row by row; a transparent outside of rounded corners.
std::vector<std::uint8_t> drawIcon(int size);

}  // namespace host
