// The pen of the finale: the mouse pointer draws the figure dot by dot in mode 13h.
#pragma once

#include <cstdint>

namespace intro {

// One pixel under the pointer: move there, wait for the retrace, hide, plot, show.
void PenDot(std::uint16_t x, std::uint16_t y, std::uint8_t colour);
// Both ends drawn; nothing when the end lies before the start.
void PenRight(std::uint16_t x1, std::uint16_t x2, std::uint16_t y, std::uint8_t colour);
void PenDown(std::uint16_t x, std::uint16_t y1, std::uint16_t y2, std::uint8_t colour);
void PenLeft(std::uint16_t x1, std::uint16_t x2, std::uint16_t y, std::uint8_t colour);
void PenUp(std::uint16_t x, std::uint16_t y1, std::uint16_t y2, std::uint8_t colour);

// The sixteen strokes: a square frame holding H and I.
void DrawFigure();

}  // namespace intro
