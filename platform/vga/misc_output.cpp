// The general registers: Miscellaneous Output, Feature Control, Input Status
// #0 and #1.
#include "platform/vga/vga.h"

namespace pc {

std::uint8_t Vga::readMiscPort(std::uint16_t port) {
    switch (port) {
        case port::kInputStatus0: return status0::kSwitchSense;
        case port::kFeatureControlRead: return 0;
        case port::kMiscOutputRead: return misc_;
        default: return 0xFF;
    }
}

void Vga::writeMisc(std::uint8_t value) {
    changed();
    misc_ = value;
    recomputeTiming();
}

std::uint8_t Vga::readInputStatus1() {
    ac_.flipFlopData = false;
    const Ticks now = machine_.now();
    RasterPos pos = rasterAt(now);
    std::uint8_t v = 0;
    if (inVerticalRetrace()) v |= status1::kVerticalRetrace;
    const Ticks intoLine = now - lineStart(pos.k);
    if (pos.line >= timing_.vDisplayLines || intoLine >= raster_.displayTicks) v |= status1::kDisplayDisabled;
    return v;
}

Ticks Vga::nextChange(std::uint16_t port, Ticks now) {
    if (port != port::kInputStatus1 && port != port::kMonoInputStatus1) return now;
    // A poll of input status 1 waits for the retrace bit; the display-enable
    // bit that flickers with every line is read afresh but does not end the jump.
    if ((port == port::kInputStatus1) != colorAddressing()) return kNever;  // not decoded: always FFh
    if (timing_.vRetraceStart >= timing_.vTotalLines) return kNever;  // the retrace bit stays 0
    return nextLineStart(inVerticalRetrace() ? timing_.vRetraceEnd : timing_.vRetraceStart);
}

}  // namespace pc
