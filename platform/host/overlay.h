// A look inside the card, drawn by the host over the window's picture: the 256
// DAC colours, the mode's geometry and refresh as the registers give them, the
// sequencer, CRTC, graphics and attribute registers by name, the frame and the
// virtual time. It draws into the window's pixels only, never into a frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vga/vga.h"

namespace host {

// The card's state at one moment.
struct CardView {
    std::array<std::array<std::uint8_t, 3>, 256> dac{};
    std::uint8_t dacMask = 0xFF;
    std::uint8_t misc = 0;
    std::array<std::uint8_t, 5> seq{};
    std::array<std::uint8_t, pc::crtc::kCount> crtc{};
    std::array<std::uint8_t, 9> gc{};
    std::array<std::uint8_t, pc::ac::kCount> ac{};
    pc::VgaTiming timing;
    std::uint64_t frame = 0;
    pc::Ticks now = 0;
};

CardView cardView(const pc::Vga& vga, pc::Ticks now);

// The overlay's text, as columns of lines.
struct OverlayText {
    std::vector<std::string> left, right;
};
OverlayText overlayText(const CardView& view);

// Draws the overlay at the top left of `pixels` (XRGB8888, `pitch` bytes a
// row, width x height), clipped to it: the picture darkened behind a panel of
// text in the ROM's 8x8 font and 16 x 16 swatches of the DAC.
void drawOverlay(const CardView& view, std::uint32_t* pixels, int pitch, int width, int height);

}  // namespace host
