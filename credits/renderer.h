// The drawing layer of the credits: the ball, its erase box, the word area
// and big letters made of balls, straight into the mode 13h frame buffer at
// A000h (16-bit offsets that wrap inside the window, nothing clipped), and
// the wait for the start of the vertical retrace.
#pragma once

#include <array>
#include <cstdint>

namespace credits {

constexpr std::uint16_t kScreenWidth = 320;
constexpr std::uint8_t kBallColour = 1;
constexpr std::uint8_t kBackground = 0;
constexpr int kBallBox = 16;          // the ball's box is 16x16 pixels
constexpr int kBallPixels = 158;      // pixels drawn by one ball
constexpr std::uint16_t kWordAreaTop = 120;

// The ball in its 16x16 box, one word per row, bit 15 = column 0; a set bit
// is a pixel drawn in colour 1. Rows and columns 0 and 15 stay clear.
extern const std::array<std::uint16_t, kBallBox> BallMask;

// Draws BallMask in colour 1 in the box whose top-left corner is (x, y).
void DrawBall(std::uint16_t x, std::uint16_t y);
// Sets the 16x16 box at (x, y) to colour 0, its margin included.
void EraseBall(std::uint16_t x, std::uint16_t y);
// Sets rows 120 to 199 to colour 0.
void ClearWordArea();
// Draws glyph `code` of Font8x8 as a grid of balls 8 pixels apart, the
// top-left ball box at (x, y).
void DrawBigLetter(std::uint16_t x, std::uint16_t y, std::uint8_t code);
// Returns when a vertical retrace begins; within a retrace, at the next one.
void WaitRetraceStart();

}  // namespace credits
