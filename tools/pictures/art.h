// The intro's two pictures, drawn by code for the intro's palette: indices
// 0-15 a grey band (the brightest colours), 16-127 black, 128-191 a ramp
// falling from level 32 to 1 and 192-255 one rising from 0 to 15 (blue, later
// red).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace art {

constexpr int kWidth = 360;
constexpr int kHeight = 240;

using Indices = std::vector<std::uint8_t>;  // kWidth * kHeight, row by row

// "korvex02.dat": the title, shown first in blue under the rolling bars.
Indices TitlePicture();
// "korvex01.dat": shown in blue, then in red with the plasma over its middle band.
Indices PlanetPicture();

// The colours the intro gives the indices: blue ramps, or red ones after the flash.
using Palette = std::array<std::array<std::uint8_t, 3>, 256>;  // 6-bit components
Palette IntroPalette(bool red);

}  // namespace art
