// The video BIOS (INT 10h): mode sets for 03h and 13h, cursor, teletype, and
// the addresses of the ROM fonts.
#pragma once

#include <cstdint>

#include "platform/bios/data_area.h"
#include "platform/machine.h"
#include "platform/memory_map.h"
#include "platform/vga/vga.h"

namespace pc {

class VideoBios {
public:
    VideoBios(Machine& machine, Vga& vga);

    // INT 10h.
    void service(Regs& r);
    // The power-on state: mode 03h, screen blank, cursor top left.
    void powerOn();

    void setMode(std::uint8_t al);
    void teletype(std::uint8_t ch, std::uint8_t colour);
    void setCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);
    std::uint8_t mode() { return machine_.rawRead8(bda::at(bda::kVideoMode).linear()); }

private:
    void loadRegisters(const std::uint8_t* misc, const std::uint8_t* seq, const std::uint8_t* crtc,
                       const std::uint8_t* gc, const std::uint8_t* ac);
    void loadDac(const std::uint8_t* rgb, int count);
    void scrollUp();
    // setCursor, the mode told (mode 13h: graphics).
    void setCursorIn(bool graphics, std::uint8_t page, std::uint8_t row, std::uint8_t column);
    void out(std::uint16_t port, std::uint8_t v) { vga_.out8(port, v); }
    void crtcOut(std::uint8_t index, std::uint8_t v) {
        vga_.out8(port::kCrtcIndex, index);
        vga_.out8(port::kCrtcData, v);
    }
    void updateHardwareCursor();

    Machine& machine_;
    Vga& vga_;
};

}  // namespace pc
