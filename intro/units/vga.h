// The Vga unit: BIOS mode switch, one DAC colour, the vertical-retrace wait and
// the fade of the whole DAC to black.
#pragma once

#include <cstdint>

namespace intro {

// Start-up: fills the unit's row-offset table and its settings.
void VgaStart();

void SetMode(std::uint8_t mode);
void SetColour(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// Returns when a vertical retrace ends.
void WaitRetrace();
// Lowers every component of all 256 colours by `step` a frame until all are 0.
void FadeOut(std::uint8_t step);

}  // namespace intro
