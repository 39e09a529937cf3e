// The CRT controller registers.
#include "platform/vga/vga.h"

namespace pc {

// Stores one CRTC register and passes on its effects: a write that leaves the value as it was ends
// early, others call changed() before the store, and the registers named in the switch recompute
// the timing after it, from the new value.
void Vga::writeCrtc(int index, std::uint8_t value) {
    if (index >= crtc::kCount) return;
    if ((crtc_.reg[crtc::kVerticalRetraceEnd] & crtc::kProtect) && index <= crtc::kOverflow) {
        // 00h-07h are write-protected, except the line-compare bit of 07h.
        if (index != crtc::kOverflow) return;
        // With 1Fh stored, writing 00h gives 0Fh: only bit 4 follows the CPU.
        value = std::uint8_t((crtc_.reg[index] & ~crtc::kLineCompare8) | (value & crtc::kLineCompare8));
    }
    if (crtc_.reg[index] == value) return;
    changed();
    crtc_.reg[index] = value;
    switch (index) {
        case crtc::kHorizontalTotal:
        case crtc::kHorizontalDisplayEnd:
        case crtc::kVerticalTotal:
        case crtc::kOverflow:
        case crtc::kMaximumScanLine:
        case crtc::kVerticalRetraceStart:
        case crtc::kVerticalRetraceEnd:
        case crtc::kVerticalDisplayEnd:
            recomputeTiming();
            break;
        default:
            break;
    }
}

}  // namespace pc
