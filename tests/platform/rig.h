// A bare PC for the platform tests: machine, VGA card and video BIOS, powered
// on, with helpers that do what a program's code would.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/bios/video_bios.h"
#include "platform/machine.h"
#include "platform/vga/vga.h"

namespace pctest {

struct Rig {
    pc::Machine m;
    pc::Vga vga{m};
    pc::VideoBios bios{m, vga};
    std::vector<pc::Frame> frames;  // with rendering on: every finished frame (pixels not kept)
    std::vector<std::vector<std::uint8_t>> pictures;
    std::vector<std::vector<std::uint8_t>> rowsChanged;  // each frame's flags

    Rig() {
        m.setStack(0x1000, 0xFFFE);
        bios.powerOn();
    }

    // Frames to the test, with their pixels.
    void render() {
        vga.setFrameSink([this](const pc::Frame& f) {
            frames.push_back(f);
            pictures.emplace_back(f.rgb, f.rgb + std::size_t(f.width) * f.height * 3);
            rowsChanged.emplace_back(f.rowsChanged, f.rowsChanged + f.height);
        });
        vga.setRendering(true);
    }

    void setMode(std::uint8_t al) {
        pc::Regs r;
        r.ax = al;
        m.intr(0x10, r);
    }
    void outIndexed(std::uint16_t port, std::uint8_t index, std::uint8_t value) {
        m.out16(port, std::uint16_t(index | (value << 8)));
    }
    void seq(std::uint8_t index, std::uint8_t value) { outIndexed(0x3C4, index, value); }
    void gc(std::uint8_t index, std::uint8_t value) { outIndexed(0x3CE, index, value); }
    void crtc(std::uint8_t index, std::uint8_t value) { outIndexed(0x3D4, index, value); }
    void setColour(std::uint8_t i, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        m.out8(0x3C8, i);
        m.out8(0x3C9, r);
        m.out8(0x3C9, g);
        m.out8(0x3C9, b);
    }
    void poke(std::uint16_t off, std::uint8_t v) { m.poke8(pc::FarPtr{0xA000, off}, v); }
    std::uint8_t peek(std::uint16_t off) { return m.peek8(pc::FarPtr{0xA000, off}); }

    // The intro's 360x480 set, from mode 13h.
    static constexpr std::uint8_t kTweakedCrtc[24] = {0x6B, 0x59, 0x5A, 0x8E, 0x5E, 0x8A, 0x0D, 0x3E,
                                                      0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x31,
                                                      0xEA, 0xAC, 0xDF, 0x2D, 0x00, 0xE7, 0x06, 0xE3};
    void setTweaked(bool unprotect = true) {
        setMode(0x13);
        seq(0x04, 0x06);
        seq(0x02, 0x0F);
        seq(0x00, 0x01);
        m.out8(0x3C2, 0xE7);
        seq(0x00, 0x03);
        if (unprotect) crtc(0x11, 0x2C);
        for (int i = 0; i < 24; ++i) crtc(std::uint8_t(i), kTweakedCrtc[i]);
    }

    // Retrace waits as the programs write them.
    int waitRetraceEnd() {  // intro: the end of a retrace
        int reads = 0;
        while (!(++reads, m.in8(0x3DA) & 8)) {
        }
        while (++reads, m.in8(0x3DA) & 8) {
        }
        return reads;
    }
    int waitRetraceStart() {  // credits: the start of one
        int reads = 0;
        while (++reads, m.in8(0x3DA) & 8) {
        }
        while (!(++reads, m.in8(0x3DA) & 8)) {
        }
        return reads;
    }

    // Virtual time of one scan line, in picoseconds (not whole).
    double lineTicks() const {
        const auto& t = vga.timing();
        return double(t.dotsPerLine()) * double(pc::kSecond) / double(t.dotClockHz);
    }
    double frameTicks() const { return lineTicks() * vga.timing().vTotalLines; }
    // Puts the clock into the middle of the coming raster line `line`.
    void toLine(int line) { m.advanceTo(vga.nextLineStart(line) + pc::Ticks(lineTicks() / 2)); }
    // Puts the clock at the start of the coming vertical retrace.
    void toRetraceStart() { m.advanceTo(vga.nextLineStart(vga.timing().vRetraceStart)); }

    std::array<std::uint8_t, 3> pixel(const std::vector<std::uint8_t>& rgb, int x, int y) const {
        const std::size_t i = (std::size_t(y) * vga.timing().width + std::size_t(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

}  // namespace pctest
