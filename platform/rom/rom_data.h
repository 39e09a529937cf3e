// The ROM data of the emulated PC, embedded at build time from the .bin files
// beside this header (their origin: NOTICE.md).
#pragma once

#include <cstddef>

extern const unsigned char kVgaFont8x8[];       // 256 glyphs x 8 bytes, code page 437
extern const std::size_t kVgaFont8x8_size;
extern const unsigned char kVgaFont8x16[];      // 256 glyphs x 16 bytes, code page 437
extern const std::size_t kVgaFont8x16_size;
extern const unsigned char kVgaPaletteMode13[];  // 256 x (red, green, blue), 6 bits each
extern const std::size_t kVgaPaletteMode13_size;
