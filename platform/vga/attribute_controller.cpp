// The attribute controller registers: one port for index and data, told apart
// by a flip-flop that a read of input status 1 resets to the index.
#include "platform/vga/vga.h"

namespace pc {

std::uint8_t Vga::readAcAddress() const {
    return std::uint8_t(ac_.index | (ac_.paletteSource ? ac::kPaletteAddressSource : 0));
}

void Vga::writeAcPort(std::uint8_t value) {
    if (!ac_.flipFlopData) {
        ac_.index = value & ac::kIndexMask;
        if (ac_.paletteSource != bool(value & ac::kPaletteAddressSource)) {
            changed();
            ac_.paletteSource = value & ac::kPaletteAddressSource;
        }
    } else {
        writeAc(ac_.index, value);
    }
    ac_.flipFlopData = !ac_.flipFlopData;
}

void Vga::writeAc(int index, std::uint8_t value) {
    if (index >= ac::kCount) return;
    changed();
    ac_.reg[index] = value;
    if (index == ac::kModeControl) recomputeTiming();
}

}  // namespace pc
