// The sine plasma over the middle band of the 360x480 screen.
#pragma once

#include <cstdint>

namespace intro {

// The four phases' start values (only their low 8 bits matter).
constexpr std::uint16_t kPlasmaStart1 = 0;
constexpr std::uint16_t kPlasmaStart2 = 64;
constexpr std::uint16_t kPlasmaStart3 = 160;
constexpr std::uint16_t kPlasmaStart4 = 32;
constexpr int kPlasmaFrames = 400;

// 400 frames, each begun by WaitRetrace, of screen rows 105, 107, ... 375 in
// colours 128-255. Needs SineTableRef and the map mask at 0Fh.
void Plasma();

}  // namespace intro
