// The sequencer registers.
#include "platform/vga/vga.h"

namespace pc {

void Vga::writeSeq(std::uint8_t value) {
    const int i = seq_.index & 7;
    if (seq_.reg[i] == value) return;
    if (i != seq::kMapMask && i != seq::kMemoryMode) changed();  // these two: CPU side only
    seq_.reg[i] = value;
    recomputeWritePath();
    if (i == seq::kClockingMode) recomputeTiming();
}

}  // namespace pc
