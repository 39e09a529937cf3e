// A look inside the card, drawn by the host over the window's picture: the 256
// DAC colours, the mode's geometry and refresh as the registers give them, the
// sequencer, CRTC, graphics and attribute registers by name, the frame and the
// virtual time. It draws into the window's pixels only, never into a frame;
// the window module has it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/window/card_view.h"

namespace host {

// The overlay's text, as columns of lines.
struct OverlayText {
    std::vector<std::string> left, right;
};
OverlayText overlayText(const CardView& view);

// Draws the overlay at the top left of `pixels` (XRGB8888, `pitch` bytes a
// row, width x height), clipped to it: a dark panel over the dimmed picture,
// text in the ROM's 8x8 font on lines two pixels apart, and 16 x 16 swatches
// of the DAC. Everything is drawn at the largest whole scale at which the
// panel fits (overlayScale; at least 1, clipped in a smaller picture).
void drawOverlay(const CardView& view, std::uint32_t* pixels, int pitch, int width, int height);
int overlayScale(const CardView& view, int width, int height);

}  // namespace host
