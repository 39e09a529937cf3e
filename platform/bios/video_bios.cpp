/*
 * Drives the VGA through its ports for one text and one 320 by 200 graphics mode, and answers INT
 * 10h from state kept in the BIOS data area. The constructor puts the fonts in ROM and hooks the
 * vectors; service then picks a routine by AH. A mode set programs registers, DAC and display
 * memory first and fills in the data area afterwards. Cursor, teletype and scrolling read mode and
 * position back from there, so a mode set has to come before them, and a program that changes
 * those fields changes what they do.
 */
#include "platform/bios/video_bios.h"

#include <array>
#include <bit>
#include <cstring>

#include "platform/rom/rom_data.h"

namespace pc {

namespace {

// For each glyph row of 8 bits, FFh in byte x (the dot x from the left, bit
// 7 - x) where the bit is set.
constexpr std::array<std::uint64_t, 256> kDotMasks = [] {
    std::array<std::uint64_t, 256> masks{};
    // A row of C0h has bits 7 and 6 set, so x is 0 and 1 and the mask is 000000000000FFFFh.
    for (unsigned bits = 0; bits < 256; ++bits)
        for (unsigned x = 0; x < 8; ++x)
            if ((bits >> (7 - x)) & 1) masks[bits] |= 0xFFull << (8 * x);
    return masks;
}();

// Standard register sets: misc, sequencer 00-04, CRTC 00-18, GC 00-08, AC 00-14.
constexpr std::uint8_t kMode13Misc = 0x63;
constexpr std::uint8_t kMode13Seq[5] = {0x03, 0x01, 0x0F, 0x00, 0x0E};
constexpr std::uint8_t kMode13Crtc[25] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                          0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                          0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::uint8_t kMode13Gc[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
constexpr std::uint8_t kMode13Ac[21] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                        0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00};

constexpr std::uint8_t kMode03Misc = 0x67;
constexpr std::uint8_t kMode03Seq[5] = {0x03, 0x00, 0x03, 0x00, 0x02};
constexpr std::uint8_t kMode03Crtc[25] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                          0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                          0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::uint8_t kMode03Gc[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
// The first 16 entries index the 64 colours of textPalette: attribute 6 goes to 14h, which is red
// 42, green 21, blue 0, a brown, and 8-15 go to 38h-3Fh, where all three one-third bits are set.
constexpr std::uint8_t kMode03Ac[21] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                                        0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};

constexpr int kTextColumns = 80, kTextRows = 25;
constexpr int kGfxColumns = 40, kGfxRows = 25;
constexpr std::uint8_t kTextAttribute = 0x07;

// The 64 colours of the text modes: bits 0-2 blue, green, red at 2/3, bits 3-5 at 1/3.
std::array<std::uint8_t, 64 * 3> textPalette() {
    std::array<std::uint8_t, 64 * 3> p{};
    for (int i = 0; i < 64; ++i) {
        // The DAC takes six bits a component, so the full value is 42 + 21 = 63; i = 3Fh gives 63,
        // 63, 63.
        p[i * 3 + 0] = std::uint8_t(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21);
        p[i * 3 + 1] = std::uint8_t(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21);
        p[i * 3 + 2] = std::uint8_t(((i >> 0) & 1) * 42 + ((i >> 3) & 1) * 21);
    }
    return p;
}

}  // namespace

// The INT 10h handler captures this object's address, so the object must outlive any use of that
// vector.
VideoBios::VideoBios(Machine& machine, Vga& vga) : machine_(machine), vga_(vga) {
    machine_.loadRom(rom::kFont8x8.linear(), kVgaFont8x8, kVgaFont8x8_size);
    machine_.loadRom(rom::kFont8x16.linear(), kVgaFont8x16, kVgaFont8x16_size);
    machine_.setVector(0x10, machine_.installRomService([this](Machine&, Regs& r) { service(r); }));
    // At 8 bytes a glyph, character 80h starts at 80h * 8 = 400h.
    machine_.setVector(0x1F, rom::kFont8x8 + 0x400);  // graphics characters 80h-FFh
    machine_.setVector(0x43, rom::kFont8x8);
}

void VideoBios::powerOn() { setMode(0x03); }

// The order of the writes matters, as noted at each step. The loops run over fixed counts, so each
// table must be full length.
void VideoBios::loadRegisters(const std::uint8_t* misc, const std::uint8_t* seq, const std::uint8_t* crtc,
                              const std::uint8_t* gc, const std::uint8_t* ac) {
    // The sequencer is held in reset while the clock selection in the misc register changes;
    // seq[0], 03h in both tables, lets it run again once registers 01-04 are in.
    out(port::kSeqIndex, seq::kReset);
    out(port::kSeqData, 0x01);
    out(port::kMiscOutputWrite, *misc);
    for (int i = 1; i < 5; ++i) {
        out(port::kSeqIndex, std::uint8_t(i));
        out(port::kSeqData, seq[i]);
    }
    out(port::kSeqIndex, seq::kReset);
    out(port::kSeqData, seq[0]);
    // Register 11h holds the write lock on CRTC 00-07. It is cleared first, or a lock left by an
    // earlier mode set would make the card ignore those registers. The loop then reaches 11h after
    // them, and both tables hold 8Eh there, which locks them again.
    crtcOut(crtc::kVerticalRetraceEnd, crtc[crtc::kVerticalRetraceEnd] & ~crtc::kProtect);
    for (int i = 0; i < crtc::kCount; ++i) crtcOut(std::uint8_t(i), crtc[i]);
    for (int i = 0; i < 9; ++i) {
        out(port::kGcIndex, std::uint8_t(i));
        out(port::kGcData, gc[i]);
    }
    // The attribute port takes index and data in turn; starting out of step would store indices as
    // data.
    vga_.in8(port::kInputStatus1);  // attribute flip-flop to index
    for (int i = 0; i < ac::kCount; ++i) {
        out(port::kAttrAddressData, std::uint8_t(i));
        out(port::kAttrAddressData, ac[i]);
    }
    out(port::kAttrAddressData, 0x20);  // palette address source: the display runs
}

// Writes all 256 entries and makes those from count on black, so nothing of the previous palette
// survives: text mode passes 64 and clears 64-255. The DAC advances its own index after every
// third byte.
void VideoBios::loadDac(const std::uint8_t* rgb, int count) {
    out(port::kDacMask, 0xFF);
    out(port::kDacWriteIndex, 0);
    for (int i = 0; i < 256 * 3; ++i) out(port::kDacData, i < count * 3 ? rgb[i] : 0);
}

// Bit 7 of AL asks to keep display memory: 83h is mode 03h without the clear. Modes 00h-03h and
// 07h all become the same 80 by 25 text mode, recorded as 03h.
void VideoBios::setMode(std::uint8_t al) {
    const std::uint8_t mode = al & 0x7F;
    const bool keepMemory = al & 0x80;
    const bool text = mode <= 0x03 || mode == 0x07;
    if (!text && mode != 0x13) return;  // modes this card's BIOS does not offer

    if (text) {
        loadRegisters(&kMode03Misc, kMode03Seq, kMode03Crtc, kMode03Gc, kMode03Ac);
        auto pal = textPalette();
        loadDac(pal.data(), 64);
        // Glyphs into plane 2, 32 bytes a character; unless memory is kept, a
        // blank screen: a space and the attribute at every even offset.
        vga_.loadTextPlanes(kVgaFont8x16, !keepMemory, kTextAttribute);
    } else {
        loadRegisters(&kMode13Misc, kMode13Seq, kMode13Crtc, kMode13Gc, kMode13Ac);
        loadDac(kVgaPaletteMode13, 256);
        if (!keepMemory) vga_.fillPlanes(0x0F, 0);
    }

    auto w8 = [&](std::uint16_t off, std::uint8_t v) { machine_.rawWrite8(bda::at(off).linear(), v); };
    auto w16 = [&](std::uint16_t off, std::uint16_t v) { machine_.rawWrite16(bda::at(off), v); };
    w8(bda::kVideoMode, text ? 0x03 : 0x13);
    w16(bda::kColumns, text ? kTextColumns : kGfxColumns);
    // 1000h is the 80 * 25 * 2 = 4000 bytes of a text page rounded up to 4096; FA00h is exactly
    // 320 * 200.
    w16(bda::kPageSize, text ? 0x1000 : 0xFA00);
    w16(bda::kPageStart, 0);
    for (int p = 0; p < 8; ++p) w16(std::uint16_t(bda::kCursorPos + 2 * p), 0);
    // 0D0Eh matches entries 0Ah and 0Bh of the text CRTC table, so function 03h reports the shape
    // the card shows.
    w16(bda::kCursorShape, text ? 0x0D0E : 0x0607);
    w8(bda::kActivePage, 0);
    w16(bda::kCrtcPort, port::kCrtcIndex);
    w8(bda::kModeControl, text ? 0x29 : 0x09);
    w8(bda::kPalette, text ? 0x30 : 0x3F);
    w8(bda::kRowsMinusOne, std::uint8_t((text ? kTextRows : kGfxRows) - 1));
    w16(bda::kCharHeight, text ? 16 : 8);
    // This reads the position and column words, so it must follow their writes above.
    if (text) updateHardwareCursor();
}

// The CRTC wants a cell number: position 0205h is row 2, column 5, so at 80 columns it is 2 * 80 +
// 5 = 165, sent as 00h and A5h.
void VideoBios::updateHardwareCursor() {
    const std::uint16_t pos = machine_.rawRead16(bda::at(bda::kCursorPos));
    const std::uint16_t cols = machine_.rawRead16(bda::at(bda::kColumns));
    const std::uint16_t cell = std::uint16_t((pos >> 8) * cols + (pos & 0xFF));
    crtcOut(crtc::kCursorLocationHigh, std::uint8_t(cell >> 8));
    crtcOut(crtc::kCursorLocationLow, std::uint8_t(cell));
}

// Looks up the mode for callers that do not have it; teletype does, and calls setCursorIn
// directly.
void VideoBios::setCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    setCursorIn(mode() == 0x13, page, row, column);
}

// Each of the eight pages has its own stored position, but the card's cursor follows just the
// active page, and in text mode alone.
void VideoBios::setCursorIn(bool graphics, std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    machine_.rawWrite16(bda::at(std::uint16_t(bda::kCursorPos + 2 * (page & 7))), std::uint16_t(row << 8 | column));
    if (!graphics && page == machine_.rawRead8(bda::at(bda::kActivePage).linear())) updateHardwareCursor();
}

// Moves the picture up one text row and blanks the last; the cursor is left to the caller.
void VideoBios::scrollUp() {
    if (mode() == 0x13) {
        // Eight pixel rows a text row; the bottom row is cleared to colour 0.
        const std::uint32_t base = segment::base(segment::kGraphics);
        if (machine_.plainStores(base, 320u * 200)) {
            // Plain stores do not depend on the reads between them: a row at
            // a time, read and then written.
            std::array<std::uint8_t, 320> line{};
            // Row 8 goes to row 0 first. Working downwards, each source row is read before a later
            // step overwrites it.
            for (std::uint32_t y = 0; y < 192; ++y) {
                machine_.rawReadRun(base + (y + 8) * 320, line.data(), 320);
                machine_.rawWriteRun(base + y * 320, line.data(), 320);
            }
            line.fill(0);
            for (std::uint32_t y = 192; y < 200; ++y) machine_.rawWriteRun(base + y * 320, line.data(), 320);
            return;
        }
        // Here a store may depend on the read before it, so each byte is read straight before it
        // is written, in ascending order because the areas overlap.
        for (std::uint32_t i = 0; i < 320u * 192; ++i)
            machine_.rawWrite8(base + i, machine_.rawRead8(base + i + 320 * 8));
        for (std::uint32_t i = 320u * 192; i < 320u * 200; ++i) machine_.rawWrite8(base + i, 0);
        return;
    }
    const std::uint32_t base = segment::base(segment::kColorText);
    // 24 rows of 160 bytes move down by 160; the last row, offsets 3840-3999, is then filled with
    // spaces.
    for (std::uint32_t i = 0; i < 2u * kTextColumns * (kTextRows - 1); ++i)
        machine_.rawWrite8(base + i, machine_.rawRead8(base + i + 2 * kTextColumns));
    for (std::uint32_t i = 2u * kTextColumns * (kTextRows - 1); i < 2u * kTextColumns * kTextRows; i += 2) {
        machine_.rawWrite8(base + i, ' ');
        machine_.rawWrite8(base + i + 1, kTextAttribute);
    }
}

// Control codes just move page 0's cursor, other characters are drawn and advance it, and both
// share the scroll at the end. In text mode the cell keeps its attribute and colour is not used.
void VideoBios::teletype(std::uint8_t ch, std::uint8_t colour) {
    const bool graphics = mode() == 0x13;
    const int cols = graphics ? kGfxColumns : kTextColumns;
    const int rows = graphics ? kGfxRows : kTextRows;
    std::uint16_t pos = machine_.rawRead16(bda::at(bda::kCursorPos));
    int row = pos >> 8, col = pos & 0xFF;
    switch (ch) {
        case 0x07:  // bell: no sound device
            return;
        case 0x08:
            // Backspace stops at column 0 and erases nothing.
            if (col > 0) --col;
            break;
        case 0x0D:
            col = 0;
            break;
        case 0x0A:
            // The column stays, so a new line needs 0Dh as well.
            ++row;
            break;
        default:
            if (graphics) {
                // Row 2, column 5 starts at 2 * 2560 + 5 * 8 = 5160.
                const std::uint32_t cell = segment::base(segment::kGraphics) + std::uint32_t(row) * 320 * 8 + std::uint32_t(col) * 8;
                // Each row's eight dots, leftmost (bit 7) first: the colour where a bit is set, else 0.
                const std::uint64_t ink = std::uint64_t(colour) * 0x0101010101010101ull;
                std::array<std::uint8_t, 64> dots;
                std::array<std::uint8_t, 8> glyph;
                machine_.rawReadRun(rom::kFont8x8.linear() + ch * 8u, glyph.data(), 8);
                for (int y = 0; y < 8; ++y) {
                    const std::uint64_t row8 = kDotMasks[glyph[std::size_t(y)]] & ink;
                    // The leftmost dot is in the lowest byte of row8, which is memory order on a
                    // little-endian host; others take the bytes out by shifting.
                    if constexpr (std::endian::native == std::endian::little) {
                        std::memcpy(dots.data() + 8 * y, &row8, 8);
                    } else {
                        for (int x = 0; x < 8; ++x) dots[std::size_t(8 * y + x)] = std::uint8_t(row8 >> (8 * x));
                    }
                }
                machine_.rawWriteRows(cell, 320, dots.data(), 8, 8);
            } else {
                machine_.rawWrite8(segment::base(segment::kColorText) + std::uint32_t(row * kTextColumns + col) * 2, ch);
            }
            if (++col >= cols) {
                col = 0;
                ++row;
            }
            break;
    }
    // One scroll is enough, as a character adds at most one row: row 25 becomes 24.
    if (row >= rows) {
        scrollUp();
        row = rows - 1;
    }
    setCursorIn(graphics, 0, std::uint8_t(row), std::uint8_t(col));
}

// Results go back in r. Functions without a case leave the registers as they came.
void VideoBios::service(Regs& r) {
    switch (r.ah()) {
        case 0x00:
            setMode(r.al());
            break;
        case 0x01:
            machine_.rawWrite16(bda::at(bda::kCursorShape), r.cx);
            crtcOut(crtc::kCursorStart, r.ch());
            crtcOut(crtc::kCursorEnd, r.cl());
            break;
        case 0x02:
            setCursor(r.bh(), r.dh(), r.dl());
            break;
        case 0x03:
            // The stored word has the column low and the row high, just as DL and DH want them.
            r.dx = machine_.rawRead16(bda::at(std::uint16_t(bda::kCursorPos + 2 * (r.bh() & 7))));
            r.cx = machine_.rawRead16(bda::at(bda::kCursorShape));
            break;
        case 0x0E:
            teletype(r.al(), r.bl());
            break;
        case 0x0F:
            r.setAl(mode());
            r.setAh(std::uint8_t(machine_.rawRead16(bda::at(bda::kColumns))));
            r.setBh(machine_.rawRead8(bda::at(bda::kActivePage).linear()));
            break;
        case 0x11:
            if (r.al() == 0x30) {
                // BH 00h and the values not named here go through vectors 1Fh and 43h, so a
                // program that installed its own font gets that address back.
                FarPtr font = r.bh() == 0x03   ? rom::kFont8x8
                              : r.bh() == 0x04 ? rom::kFont8x8 + 0x400
                              : r.bh() == 0x06 ? rom::kFont8x16
                              : machine_.vector(r.bh() == 0x00 ? 0x1F : 0x43);
                r.es = font.seg;
                r.bp = font.off;
                // Height and rows describe the current mode, not the font asked for: in text mode
                // the 8x8 font still returns 16.
                r.cx = machine_.rawRead16(bda::at(bda::kCharHeight));
                r.setDl(machine_.rawRead8(bda::at(bda::kRowsMinusOne).linear()));
            }
            break;
        default:
            break;
    }
}

}  // namespace pc
