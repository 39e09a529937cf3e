/*
 * Sets video modes through the BIOS and drives the palette and the retrace wait through the VGA's
 * ports. A palette entry takes its index first, then red, green and blue in that order.
 */
#include "intro/units/vga.h"

#include <array>

#include "platform/dos.h"
#include "platform/memory_map.h"
#include "platform/runtime/runtime.h"
#include "platform/vga/registers.h"

namespace intro {

namespace {

using vga::port::kDacData;
using vga::port::kDacReadIndex;
using vga::port::kDacWriteIndex;
using vga::port::kInputStatus1;
using vga::status1::kVerticalRetrace;

// Mode-13h row offsets and the unit's settings; the intro itself reads none of them.
std::array<std::uint16_t, 200> rowOffset;
std::uint16_t screenSegment;
std::uint8_t currentColour;

}  // namespace

void VgaStart() {
    for (std::uint16_t y = 0; y < rowOffset.size(); ++y) rowOffset[y] = std::uint16_t(y * 320);
    screenSegment = pc::segment::kGraphics;
    currentColour = 15;
}

void SetMode(std::uint8_t mode) {
    dos::Regs r;
    r.ax = mode;  // AH = 00h: set mode
    dos::intr(0x10, r);
}

void SetColour(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    dos::outp(kDacWriteIndex, index);
    dos::outp(kDacData, red);
    dos::outp(kDacData, green);
    dos::outp(kDacData, blue);
}

// Waits for a retrace to be under way and then for its end. A call made during a retrace waits
// only for that one to finish, so successive calls pace a loop at one pass per frame.
void WaitRetrace() {
    while (!(dos::inp(kInputStatus1) & kVerticalRetrace)) {
    }
    while (dos::inp(kInputStatus1) & kVerticalRetrace) {
    }
}

void FadeOut(std::uint8_t step) {
    // With step 1 this is 65, so passes 0 to 65 run, more than the 63 that take a full component
    // to 0. The step must not be 0, as it is the divisor.
    const std::uint8_t last = rtl::Byte(rtl::Div(64, step) + 1);
    for (std::uint8_t pass = 0;; ++pass) {
        WaitRetrace();
        for (std::uint8_t entry = 0;; ++entry) {
            dos::outp(kDacReadIndex, entry);
            std::uint8_t rgb[3];
            for (auto& c : rgb) c = dos::inp(kDacData);
            for (auto& c : rgb) c = int(c) > int(step) - 1 ? rtl::Byte(c - step) : 0;
            dos::outp(kDacWriteIndex, entry);
            for (auto c : rgb) dos::outp(kDacData, c);
            // An 8-bit entry can never exceed 255, so the loop has to leave on equality after the
            // last entry.
            if (entry == 255) break;
        }
        if (pass == last) break;
    }
}

}  // namespace intro
