/*
 * Calls the emulated video BIOS through interrupt 10h and checks what it leaves in the returned
 * registers, in the BIOS data area and in the card's registers, palette and memory. Each test
 * starts on a Rig of its own, which powers on in mode 03h, so a test that needs mode 13h sets it
 * first. Cursor positions are read back with function 03h, as row in the high byte of DX and
 * column in the low byte.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/rom/rom_data.h"
#include "tests/platform/rig.h"

namespace {

using pc::FarPtr;
using pc::Regs;
using pctest::Rig;

std::uint8_t bda8(Rig& rig, std::uint16_t off) { return rig.m.rawRead8(pc::bda::at(off).linear()); }
std::uint16_t bda16(Rig& rig, std::uint16_t off) { return rig.m.rawRead16(pc::bda::at(off)); }

// Sets AX, BX and DX, leaves the other registers as a new Regs has them, and returns the set as
// the BIOS left it.
Regs int10(Rig& rig, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.dx = dx;
    rig.m.intr(0x10, r);
    return r;
}

TEST(VideoBios, PowersOnInMode03hWithABlankScreenAndTheCursorTopLeft) {
    Rig rig;
    EXPECT_EQ(bda8(rig, pc::bda::kVideoMode), 0x03);
    EXPECT_EQ(bda16(rig, pc::bda::kColumns), 80);
    EXPECT_EQ(bda8(rig, pc::bda::kRowsMinusOne), 24);
    EXPECT_EQ(bda16(rig, pc::bda::kCrtcPort), 0x3D4);
    // Each cell is a word with the character in the low byte and the attribute in the high one:
    // 0720h is a space in attribute 07h.
    for (std::uint16_t i = 0; i < 80 * 25 * 2; i += 2)
        ASSERT_EQ(rig.m.rawRead16(FarPtr{0xB800, i}), 0x0720) << i;
    const Regs r = int10(rig, 0x0300);
    EXPECT_EQ(r.dx, 0x0000);
    EXPECT_EQ(r.cx, 0x0D0E);
    EXPECT_EQ(rig.vga.timing().width, 720);
    // The picture: black but for the cursor's two scan lines in the first cell.
    rig.vga.renderWhole();
    const auto& pic = rig.vga.picture();
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 720; ++x) {
            const bool cursor = x < 9 && (y == 13 || y == 14);
            ASSERT_EQ(rig.pixel(pic, x, y)[0], cursor ? 170 : 0) << x << "," << y;
        }
}

TEST(VideoBios, Mode13hLoadsTheStandardRegistersPaletteAndDataArea) {
    Rig rig;
    // Leaves a byte in each plane for the mode change to clear.
    for (int p = 0; p < 4; ++p) rig.vga.setPlaneByte(p, 0x1234, 0x55);
    int10(rig, 0x0013);
    const std::uint8_t seq[5] = {0x03, 0x01, 0x0F, 0x00, 0x0E};
    const std::uint8_t crtc[25] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
    const std::uint8_t gc[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
    EXPECT_EQ(rig.vga.misc(), 0x63);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rig.vga.seqReg(i), seq[i]) << "seq " << i;
    for (int i = 0; i < 25; ++i) EXPECT_EQ(rig.vga.crtcReg(i), crtc[i]) << "crtc " << i;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(rig.vga.gcReg(i), gc[i]) << "gc " << i;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(rig.vga.acReg(i), i);
    EXPECT_EQ(rig.vga.acReg(0x10), 0x41);
    EXPECT_EQ(rig.vga.acReg(0x12), 0x0F);
    EXPECT_EQ(rig.vga.dacMask(), 0xFF);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(rig.vga.dacEntry(i)[c], kVgaPaletteMode13[i * 3 + c]) << i;
    EXPECT_EQ(rig.vga.dacEntry(15), (std::array<std::uint8_t, 3>{63, 63, 63}));
    for (int p = 0; p < 4; ++p) EXPECT_EQ(rig.vga.planeByte(p, 0x1234), 0) << p;
    EXPECT_EQ(bda8(rig, pc::bda::kVideoMode), 0x13);
    EXPECT_EQ(bda16(rig, pc::bda::kColumns), 40);
    EXPECT_EQ(bda16(rig, pc::bda::kCursorPos), 0);
    EXPECT_EQ(bda16(rig, pc::bda::kCharHeight), 8);
    // AL bit 7 keeps video memory.
    rig.poke(100, 9);
    // 93h is mode 13h with bit 7 set; the data area still records 13h, without the flag.
    int10(rig, 0x0093);
    EXPECT_EQ(rig.peek(100), 9);
    EXPECT_EQ(bda8(rig, pc::bda::kVideoMode), 0x13);
    int10(rig, 0x0013);
    EXPECT_EQ(rig.peek(100), 0);
}

TEST(VideoBios, Mode03hComesBackWithTextRegistersAndClearedText) {
    Rig rig;
    int10(rig, 0x0013);
    // Puts something in memory first, so that the blank cell read below shows the mode change
    // cleared it.
    rig.poke(0, 5);
    int10(rig, 0x0003);
    EXPECT_EQ(rig.vga.misc(), 0x67);
    EXPECT_EQ(rig.vga.seqReg(1), 0x00);
    const std::uint8_t crtc[10] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(rig.vga.crtcReg(i), crtc[i]) << i;
    EXPECT_EQ(rig.m.rawRead16(FarPtr{0xB800, 0}), 0x0720);
    EXPECT_EQ(rig.vga.dacEntry(7), (std::array<std::uint8_t, 3>{42, 42, 42}));
    EXPECT_EQ(rig.vga.dacEntry(0x14), (std::array<std::uint8_t, 3>{42, 21, 0}));  // brown
    EXPECT_EQ(bda8(rig, pc::bda::kVideoMode), 0x03);
    // Modes this BIOS does not offer change nothing.
    int10(rig, 0x0012);
    EXPECT_EQ(bda8(rig, pc::bda::kVideoMode), 0x03);
}

TEST(VideoBios, FontInformationPointsIntoTheRomFonts) {
    struct Case {
        std::uint8_t bh;
        FarPtr font;
        std::uint8_t glyph;  // a character whose first bytes are checked
        std::uint8_t first[3];
    };
    // The second font is the upper half of the first, so its glyph 0 is character 80h: C000h + 128
    // * 8 = C400h. The full 256 glyphs take 2048 bytes, which puts the third font at C800h.
    const Case cases[] = {
        {0x03, FarPtr{0xF000, 0xC000}, 'A', {0x30, 0x78, 0xCC}},
        {0x04, FarPtr{0xF000, 0xC400}, 0x00, {0x78, 0xCC, 0xC0}},  // 80h, C cedilla
        {0x06, FarPtr{0xF000, 0xC800}, 'A', {0x00, 0x00, 0x10}},
    };
    for (const auto& c : cases) {
        Rig rig;
        int10(rig, 0x0013);
        const Regs r = int10(rig, 0x1130, std::uint16_t(c.bh << 8));
        EXPECT_EQ((FarPtr{r.es, r.bp}), c.font) << int(c.bh);
        // CX gives the character height of the current mode, not of the font asked for: it is 8
        // even for BH = 06h, whose glyphs take 16 bytes.
        EXPECT_EQ(r.cx, 8);
        EXPECT_EQ(r.dl(), 24);
        // The step from glyph to glyph depends on the font: 'A' in the 16-byte font lies 65 * 16 =
        // 1040 bytes in.
        const int size = c.bh == 0x06 ? 16 : 8;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rig.m.peek8(FarPtr{r.es, std::uint16_t(r.bp + c.glyph * size + i)}), c.first[i]) << int(c.bh);
    }
    Rig rig;
    const Regs r = int10(rig, 0x1130, 0x0300);
    EXPECT_EQ(r.cx, 16);  // bytes a character in text mode
    // The 8x8 'I' of the ROM, as the data reference gives it.
    const std::uint8_t letterI[8] = {0x78, 0x30, 0x30, 0x30, 0x30, 0x30, 0x78, 0x00};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rig.m.peek8(pc::rom::kFont8x8 + ('I' * 8 + i)), letterI[i]);
}

TEST(VideoBios, TeletypeInMode13hPaintsTheWholeCell) {
    Rig rig;
    int10(rig, 0x0013);
    // Fills two cells with colour 9, so the test can tell background pixels painted 0 from pixels
    // never written.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) rig.poke(std::uint16_t(y * 320 + x), 9);
    int10(rig, 0x0E41, 0x000E);  // 'A' in colour 0Eh
    for (int y = 0; y < 8; ++y) {
        // Bit 7 of a font byte is the leftmost pixel, hence the mask 80h >> x.
        const std::uint8_t bits = rig.m.rawRead8(pc::rom::kFont8x8.linear() + 'A' * 8 + std::uint32_t(y));
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(rig.peek(std::uint16_t(y * 320 + x)), (bits & (0x80 >> x)) ? 0x0E : 0x00) << x << "," << y;
        EXPECT_EQ(rig.peek(std::uint16_t(y * 320 + 8)), 9);  // the next cell is untouched
    }
    EXPECT_EQ(int10(rig, 0x0300).dx, 0x0001);
    // Backspace moves left and erases nothing; at column 0 it stays.
    int10(rig, 0x0E08);
    EXPECT_EQ(int10(rig, 0x0300).dx, 0x0000);
    int10(rig, 0x0E08);
    EXPECT_EQ(int10(rig, 0x0300).dx, 0x0000);
    EXPECT_EQ(rig.peek(2), 0x0E);  // 'A' row 0 is 30h: pixels 2, 3
    // CR, LF; the 40th character wraps; LF on the last row scrolls by 8 pixel rows.
    int10(rig, 0x0200, 0, 0x0027);
    int10(rig, 0x0E58, 0x0003);
    EXPECT_EQ(int10(rig, 0x0300).dx, 0x0100);
    int10(rig, 0x0200, 0, 0x1805);
    rig.poke(std::uint16_t(199 * 320), 0x21);
    int10(rig, 0x0E0A);
    EXPECT_EQ(int10(rig, 0x0300).dx, 0x1805);
    EXPECT_EQ(rig.peek(std::uint16_t(191 * 320)), 0x21);
    EXPECT_EQ(rig.peek(std::uint16_t(199 * 320)), 0x00);
    int10(rig, 0x0E0D);
    EXPECT_EQ(int10(rig, 0x0300).dx, 0x1800);
}

TEST(VideoBios, TeletypeInTextModeAndTheCursor) {
    Rig rig;
    int10(rig, 0x0E48);
    int10(rig, 0x0E69);
    // BX was 0 in these calls, yet the attribute reads 07h: in text mode the colour does not come
    // from BL.
    EXPECT_EQ(rig.m.rawRead16(FarPtr{0xB800, 0}), 0x0748);
    EXPECT_EQ(rig.m.rawRead16(FarPtr{0xB800, 2}), 0x0769);
    EXPECT_EQ(int10(rig, 0x0300).dx, 0x0002);
    // AH=02h moves the hardware cursor too.
    int10(rig, 0x0200, 0, 0x050A);
    EXPECT_EQ(int10(rig, 0x0300).dx, 0x050A);
    // CRTC registers 0Eh and 0Fh hold the high and low byte of the cursor address, counted in
    // cells and not bytes: 5 * 80 + 10 = 410, or 019Ah.
    EXPECT_EQ((rig.vga.crtcReg(0x0E) << 8) | rig.vga.crtcReg(0x0F), 5 * 80 + 10);
    // The bottom row scrolls the screen up by one line.
    int10(rig, 0x0200, 0, 0x1800);
    int10(rig, 0x0E5A);
    int10(rig, 0x0E0D);
    int10(rig, 0x0E0A);
    EXPECT_EQ(rig.m.rawRead16(FarPtr{0xB800, 23 * 160}), 0x075A);
    EXPECT_EQ(rig.m.rawRead16(FarPtr{0xB800, 24 * 160}), 0x0720);
    EXPECT_EQ(int10(rig, 0x0300).dx, 0x1800);
}

}  // namespace
