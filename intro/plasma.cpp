#include "intro/plasma.h"

#include "intro/sine_table.h"
#include "intro/tweaked_mode.h"
#include "intro/units/vga.h"
#include "platform/dos.h"
#include "platform/memory_map.h"

namespace intro {

namespace {
constexpr std::uint16_t kFirstRow = 105;
constexpr int kBandRows = 136;
constexpr std::uint16_t kPaddedRow = (kRowBytes + 15) / 16 * 16;
}  // namespace

void Plasma() {
    std::uint16_t p1 = kPlasmaStart1, p2 = kPlasmaStart2, p3 = kPlasmaStart3, p4 = kPlasmaStart4;
    const std::uint8_t* s = SineTableRef;
    for (std::uint16_t frames = kPlasmaFrames; frames != 0; --frames) {
        WaitRetrace();
        // The two column waves are the same on every row of the frame. The
        // row is worked out a little past its end (to a whole number of
        // 16-byte steps, which the compiler can do at once); only its
        // kRowBytes reach the screen.
        std::uint16_t columns[kPaddedRow];
        for (std::uint16_t u = 0; u < kPaddedRow; ++u)
            columns[u] = std::uint16_t(s[std::uint8_t(u + p1)] + s[std::uint8_t(u + p3)]);
        std::uint16_t offset = kFirstRow * kRowBytes;
        for (std::uint16_t r = 0; r < kBandRows; ++r) {
            const std::uint16_t v = r + 64;
            const std::uint16_t rowPart = std::uint16_t(s[std::uint8_t(v + p2)] + s[std::uint8_t(v + p4)]);
            // The row is made in a buffer, then copied to the screen in one go.
            std::uint8_t line[kPaddedRow];
            for (std::uint16_t u = 0; u < kPaddedRow; ++u)
                line[u] = std::uint8_t(128 + (std::uint16_t(columns[u] + rowPart) >> 3));
            dos::repMovsb(dos::FarPtr{pc::segment::kGraphics, offset}, line, kRowBytes);
            offset += 2 * kRowBytes;
        }
        p1 -= 3;
        p2 += 2;
        p3 += 4;
        p4 -= 1;
    }
}

}  // namespace intro
