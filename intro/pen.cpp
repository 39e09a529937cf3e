/*
 * Draws the closing figure dot by dot under the mouse pointer. DrawFigure chains strokes, each
 * stroke walks one axis through PenDot, and PenDot's wait for one retrace per dot sets the drawing
 * speed.
 */
#include "intro/pen.h"

#include "intro/units/gfx.h"
#include "intro/units/mouse.h"
#include "intro/units/vga.h"

namespace intro {

void PenDot(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
    MouseMoveTo(std::uint16_t(2 * x), y);
    WaitRetrace();
    // The driver restores the pixels it saved under the pointer when it hides, so a dot plotted
    // while the pointer shows would be lost.
    MouseHide();
    PutPixel(x, y, colour);
    MouseShow();
}

void PenRight(std::uint16_t x1, std::uint16_t x2, std::uint16_t y, std::uint8_t colour) {
    if (x1 > x2) return;
    for (std::uint16_t x = x1;; ++x) {
        PenDot(x, y, colour);
        if (x == x2) break;
    }
}

void PenDown(std::uint16_t x, std::uint16_t y1, std::uint16_t y2, std::uint8_t colour) {
    if (y1 > y2) return;
    for (std::uint16_t y = y1;; ++y) {
        PenDot(x, y, colour);
        if (y == y2) break;
    }
}

void PenLeft(std::uint16_t x1, std::uint16_t x2, std::uint16_t y, std::uint8_t colour) {
    if (x1 < x2) return;
    for (std::uint16_t x = x1;; --x) {
        PenDot(x, y, colour);
        if (x == x2) break;
    }
}

void PenUp(std::uint16_t x, std::uint16_t y1, std::uint16_t y2, std::uint8_t colour) {
    if (y1 < y2) return;
    // Leaving on equality after the dot lets y2 be 0; an unsigned y >= 0 test would hold for ever
    // and y would wrap to 65535.
    for (std::uint16_t y = y1;; --y) {
        PenDot(x, y, colour);
        if (y == y2) break;
    }
}

void DrawFigure() {
    PenRight(120, 200, 60, 15);
    PenDown(200, 60, 140, 15);
    PenLeft(200, 120, 140, 15);
    PenUp(120, 140, 60, 15);
    PenDown(120, 60, 80, 15);
    // Colour 0 strokes move the pen over the black screen without a visible line. This one starts
    // at 121 to spare the frame's left side at 120.
    PenRight(121, 140, 80, 0);
    PenDown(140, 80, 120, 15);
    PenUp(140, 120, 100, 15);
    PenRight(140, 159, 100, 15);
    PenDown(160, 100, 120, 0);
    PenUp(160, 120, 80, 15);
    PenRight(161, 180, 80, 0);
    PenDown(180, 80, 120, 15);
    PenRight(181, 199, 120, 0);
    // The pen crosses the frame's right side here, so that one dot is drawn in 15 to keep the side
    // whole.
    PenRight(200, 200, 120, 15);
    PenRight(201, 250, 120, 0);
}

}  // namespace intro
