// The video BIOS (INT 10h): mode sets for 03h and 13h, cursor, teletype, and
// the addresses of the ROM fonts.
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "platform/vga/vga.h"

namespace pc {

// The BIOS data area fields the video BIOS keeps (segment 0040h).
namespace bda {
constexpr std::uint16_t kSegment = 0x0040;
constexpr std::uint16_t kVideoMode = 0x49;      // byte
constexpr std::uint16_t kColumns = 0x4A;        // word
constexpr std::uint16_t kPageSize = 0x4C;       // word
constexpr std::uint16_t kPageStart = 0x4E;      // word
constexpr std::uint16_t kCursorPos = 0x50;      // 8 words: column low, row high
constexpr std::uint16_t kCursorShape = 0x60;    // word: end low, start high
constexpr std::uint16_t kActivePage = 0x62;     // byte
constexpr std::uint16_t kCrtcPort = 0x63;       // word
constexpr std::uint16_t kModeControl = 0x65;    // byte
constexpr std::uint16_t kPalette = 0x66;        // byte
constexpr std::uint16_t kRowsMinusOne = 0x84;   // byte
constexpr std::uint16_t kCharHeight = 0x85;     // word
constexpr FarPtr at(std::uint16_t off) { return FarPtr{kSegment, off}; }
}  // namespace bda

// Where the ROM fonts lie in the BIOS segment F000h.
namespace rom {
constexpr FarPtr kFont8x8{0xF000, 0xC000};   // 256 glyphs of 8 bytes
constexpr FarPtr kFont8x16{0xF000, 0xC800};  // 256 glyphs of 16 bytes
}  // namespace rom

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
