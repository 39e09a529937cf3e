// The graphics controller registers.
#include "platform/vga/vga.h"

namespace pc {

void Vga::writeGc(std::uint8_t value) {
    // The CPU side only: the picture does not change.
    gc_.reg[gc_.index & 15] = value;
    recomputeWritePath();
}

}  // namespace pc
