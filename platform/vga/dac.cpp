// The DAC: 256 palette entries of three 6-bit components, the pixel mask, and
// the read and write indices that step through the components.
#include "platform/vga/vga.h"

namespace pc {

namespace {
// Holds each palette entry twice, as the 6-bit components the data port carries and as a packed
// 8-bit RGB word for drawing. Writing an index port restarts that direction's component count;
// every third data access in that direction then steps its index, so one index write serves a
// whole run of entries.
constexpr std::uint8_t expand6to8(std::uint8_t v) { return std::uint8_t((v << 2) | (v >> 4)); }
}  // namespace

void Vga::setDacRgb(int i) {
    const auto& e = dac_.entry[i];
    // Red goes in the low byte. Repeating the top bits below makes 3Fh become FFh and 20h become
    // 82h, so full intensity stays full.
    dac_.rgb[i] = std::uint32_t(expand6to8(e[0])) | (std::uint32_t(expand6to8(e[1])) << 8) |
                  (std::uint32_t(expand6to8(e[2])) << 16);
}

std::uint8_t Vga::readDacPort(std::uint16_t port) {
    switch (port) {
        case port::kDacMask: return dac_.mask;
        case port::kDacState: return dac_.readMode ? dac::kStateRead : 0x00;
        case port::kDacWriteIndex: return dac_.writeIndex;
        case port::kDacData: {
            std::uint8_t v = dac_.entry[dac_.readIndex][dac_.readComponent];
            if (++dac_.readComponent == 3) {
                dac_.readComponent = 0;
                ++dac_.readIndex;
            }
            return v;
        }
        default: return 0xFF;
    }
}

void Vga::writeDacPort(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case port::kDacMask:
            changed();
            dac_.mask = value;
            return;
        case port::kDacReadIndex:
            dac_.readIndex = value;
            dac_.readComponent = 0;
            dac_.readMode = true;
            return;
        case port::kDacWriteIndex:
            dac_.writeIndex = value;
            dac_.writeComponent = 0;
            dac_.readMode = false;
            return;
        case port::kDacData:
            // Components wait in pending until the third arrives, so a half-written colour never
            // reaches entry or rgb.
            dac_.pending[dac_.writeComponent] = value & dac::kComponentMask;
            if (++dac_.writeComponent == 3) {
                changed();
                dac_.writeComponent = 0;
                dac_.entry[dac_.writeIndex] = dac_.pending;
                setDacRgb(dac_.writeIndex);
                ++dac_.writeIndex;
            }
            return;
        default:
            return;
    }
}

}  // namespace pc
