// The Gfx unit: one pixel in mode 13h.
#pragma once

#include <cstdint>

namespace intro {

// Start-up: points PutPixel at the video segment, takes the unit's 64000-byte
// block and copies the ROM 8x8 character shapes into the unit's font table.
void GfxStart();

// Colour to the byte at y * 320 + x of the screen segment (16-bit offset, no clipping).
void PutPixel(std::uint16_t x, std::uint16_t y, std::uint8_t colour);

}  // namespace intro
