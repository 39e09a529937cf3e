// The credits' own 8x8 font: the 256 glyphs of code page 437, 8 bytes each,
// top row first, bit 7 the leftmost pixel. Held by the program; the video
// BIOS's copy is never read.
#pragma once

#include <cstddef>
#include <cstdint>

// Generated at build time from platform/rom/vga-font-8x8.bin.
extern const unsigned char CreditsFont8x8[];
extern const std::size_t CreditsFont8x8_size;

namespace credits {

constexpr std::size_t kFont8x8Bytes = 2048;

inline const unsigned char* const Font8x8 = CreditsFont8x8;

// Row `row` (0 = top) of glyph `code`.
inline std::uint8_t GlyphRow(std::uint8_t code, int row) { return Font8x8[8 * code + row]; }

}  // namespace credits
