// The sine plasma over the middle band of the 360x480 screen.
#pragma once

#include <cstdint>

namespace intro {

// The four phases' start values (only their low 8 bits matter). The column
// pair (P3 - P1 = 160, moving by 7 a frame) and the row pair (P4 - P2 = -32,
// moving by -3) both come into step after 160 frames of drift, on the
// plasma's 161st frame (show frame 399), with the waves' troughs, the ramps'
// bright end, in the middle of the band.
constexpr std::uint16_t kPlasmaStart1 = 51;
constexpr std::uint16_t kPlasmaStart2 = 188;
constexpr std::uint16_t kPlasmaStart3 = 211;
constexpr std::uint16_t kPlasmaStart4 = 156;
constexpr int kPlasmaFrames = 400;

// 400 frames, each begun by WaitRetrace, of screen rows 105, 107, ... 375 in
// colours 128-255. Needs SineTableRef and the map mask at 0Fh.
void Plasma();

}  // namespace intro
