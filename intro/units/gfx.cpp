#include "intro/units/gfx.h"

#include <array>

#include "platform/dos.h"
#include "platform/memory_map.h"
#include "platform/runtime/runtime.h"

namespace intro {

namespace {

constexpr std::uint16_t kBlockSize = 64000;
constexpr int kGlyphs = 128;
constexpr int kGlyphBytes = 8;

std::uint16_t screenSegment;
// The unit's work block and font table; the intro reads neither.
dos::FarPtr gfxBlock;
std::array<std::uint8_t, kGlyphs * kGlyphBytes> font;

}  // namespace

void GfxStart() {
    screenSegment = pc::segment::kGraphics;
    gfxBlock = rtl::GetMem(kBlockSize);
    dos::Regs r;
    r.ax = 0x1130;  // character generator: font information
    r.bx = 0x0300;  // BH = 03h: 8x8 shapes of characters 00h-7Fh
    dos::intr(0x10, r);
    const dos::FarPtr shapes{r.es, r.bp};
    for (int i = 0; i < int(font.size()); ++i) font[i] = dos::peekb(shapes + i);
}

void PutPixel(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
    dos::pokeb(dos::FarPtr{screenSegment, std::uint16_t(y * 320 + x)}, colour);
}

}  // namespace intro
