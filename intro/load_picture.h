// The picture loader: a 360x240 PCX file with 8 bits a pixel, unpacked into
// PicTop and PicBottom.
#pragma once

#include <cstdint>
#include <string_view>

namespace intro {

constexpr std::uint16_t kWorkBlockSize = 64000;
constexpr int kHeaderSize = 128;
constexpr int kPaletteSize = 768;

// Stops the program with 201 on a missing, short or overlong file, on a run
// across the end of a half, and when the body runs out before both halves are
// full; with 203 when the heap cannot supply the work block.
void LoadPicture(std::string_view name);

}  // namespace intro
