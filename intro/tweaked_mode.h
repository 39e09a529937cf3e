// The 360x480 256-colour unchained mode and what draws in it. Pixel (x, y) is
// in plane x mod 4 at offset y * 90 + x div 4 of segment A000h.
#pragma once

#include <cstdint>

namespace intro {

constexpr int kScreenRows = 480;
constexpr std::uint16_t kRowBytes = 90;

void SetTweakedMode();
// PicTop on rows 0-239 and PicBottom on rows 240-479, each line on two rows.
void ShowPicture();
void FillRow(std::uint16_t row, std::uint8_t colour);
// 90 bytes through the processor: each group of four pixels takes the colour
// of its leftmost pixel.
void CopyRow(std::uint16_t source, std::uint16_t destination);
// The bands at the top and bottom edge move 100 rows towards the middle.
void RollBars();

}  // namespace intro
