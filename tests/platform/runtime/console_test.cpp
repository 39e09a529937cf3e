// The intro's console text service and the credits' standard output.
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/runtime/console.h"
#include "platform/runtime/stdout.h"

namespace {

using rtltest::Machine;

// Checks text output by its traces: characters and attributes in video memory, the BIOS cursor,
// and the bytes echoed to the host in m.out. Each test builds its own Machine, sets a mode or
// cursor position, writes through crt or rtl, and then reads these back. Mode changes go through
// INT 10h, as a program's would.
void setMode(std::uint8_t mode) {
    pc::Regs r;
    r.ax = mode;
    dos::intr(0x10, r);
}

// The BIOS keeps the row in the high byte and the column in the low byte, so row 7, column 3 reads
// as 0703h.
std::uint16_t cursor(Machine& m) { return m.pc->machine.rawRead16(pc::bda::at(pc::bda::kCursorPos)); }

TEST(Console, StartSwitchesOnlyFromGraphicsToText) {
    Machine m;
    m.pc->videoBios.setCursor(0, 7, 3);
    crt::Start();  // already in text mode: the cursor stays
    EXPECT_EQ(m.pc->videoBios.mode(), 0x03);
    EXPECT_EQ(cursor(m), 0x0703);
    setMode(0x13);
    crt::Start();
    EXPECT_EQ(m.pc->videoBios.mode(), 0x03);
    EXPECT_EQ(cursor(m), 0x0000);
}

TEST(Console, WritesAtTheCursorWithCrLfAndBackspace) {
    Machine m;
    m.pc->videoBios.setCursor(0, 2, 5);
    crt::Start();
    crt::WriteLn();
    crt::WriteLn("You need a mouse for this quicktro.");
    // The backspace moves the cursor without erasing, so X replaces the c: "abX", with the cursor
    // in column 3.
    crt::Write("abc\bX");
    EXPECT_EQ(m.textRow(2), "");
    EXPECT_EQ(m.textRow(3), "You need a mouse for this quicktro.");
    EXPECT_EQ(m.textRow(4), "abX");
    EXPECT_EQ(m.pc->machine.rawRead8(0xB8000 + (4 * 80) * 2 + 1), 0x07);
    EXPECT_EQ(cursor(m), 0x0403);
    EXPECT_EQ(m.out, "\r\nYou need a mouse for this quicktro.\r\nabc\bX");
    // The hardware cursor follows.
    dos::outp(0x3D4, 0x0E);
    const int high = dos::inp(0x3D5);
    dos::outp(0x3D4, 0x0F);
    // The card counts in characters from the start of the page: row 4, column 3 is 4 * 80 + 3 =
    // 323.
    EXPECT_EQ(high << 8 | dos::inp(0x3D5), 4 * 80 + 3);
}

TEST(Console, WrapsAndScrollsAtTheBottom) {
    Machine m;
    // Two columns are left on the last row: x and y fill them, and z wraps, which scrolls the
    // screen up once.
    m.pc->videoBios.setCursor(0, 24, 78);
    m.pc->machine.rawWrite8(0xB8000 + 1 * 80 * 2, 'T');  // row 1 becomes row 0
    crt::Write("xyz");
    EXPECT_EQ(m.textRow(0), "T");
    EXPECT_EQ(m.textRow(23).substr(78), "xy");
    EXPECT_EQ(m.textRow(24), "z");
    EXPECT_EQ(cursor(m), 0x1801);
    crt::Write("\n");
    EXPECT_EQ(m.textRow(23), "z");
    EXPECT_EQ(m.textRow(24), "");
    EXPECT_EQ(m.pc->machine.rawRead8(0xB8000 + (24 * 80) * 2 + 1), 0x07);
}

TEST(Console, InGraphicsModesNothingIsDrawn) {
    Machine m;
    setMode(0x13);
    crt::Write("Runtime error 201");
    for (std::uint32_t i = 0; i < 64000; ++i) ASSERT_EQ(m.pc->machine.rawRead8(0xA0000 + i), 0) << i;
    EXPECT_EQ(m.out, "Runtime error 201");
}

// Fifteen characters, then backspaces back to column 0, so a second write would start in the same
// place.
const char kLine1[] = "code: quenbrask\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b";

// The 8x8 cell at text column `col` of row 0 in mode 13h: true when any pixel is set.
bool cellInked(Machine& m, int col) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (m.pc->machine.rawRead8(0xA0000u + unsigned(y * 320 + col * 8 + x))) return true;
    return false;
}

TEST(Stdout, OnTheConsoleDrawnThroughTheTeletypeAndEchoed) {
    Machine m;
    setMode(0x13);
    rtl::WriteStdout(kLine1);
    EXPECT_EQ(m.out, kLine1);
    for (int col = 0; col < 15; ++col) EXPECT_EQ(cellInked(m, col), col != 5) << col;  // col 5 is the space
    EXPECT_FALSE(cellInked(m, 15));
    EXPECT_EQ(cursor(m), 0x0000);  // the backspaces bring it back
    // Colour 07h.
    bool grey = false;
    // The first 8 scan lines hold the whole of text row 0.
    for (int i = 0; i < 8 * 320; ++i) {
        const std::uint8_t v = m.pc->machine.rawRead8(0xA0000u + unsigned(i));
        EXPECT_TRUE(v == 0 || v == 7);
        grey = grey || v == 7;
    }
    EXPECT_TRUE(grey);
}

TEST(Stdout, RedirectedGoesToTheHostOnlyOnePassAfterAnother) {
    pc::PcSettings s;
    s.stdoutIsTerminal = false;
    Machine m(s);
    setMode(0x13);
    rtl::WriteStdout(kLine1);
    rtl::WriteStdout(kLine1);
    // The backspaces reach the host as bytes, and the second pass follows the first instead of
    // replacing it.
    EXPECT_EQ(m.out, std::string(kLine1) + kLine1);
    EXPECT_FALSE(cellInked(m, 0));
    EXPECT_EQ(cursor(m), 0x0000);
}

TEST(Stdout, LongWritesArriveWhole) {
    pc::PcSettings s;
    s.stdoutIsTerminal = false;
    Machine m(s);
    std::string text;
    // As 7 is odd, i * 7 runs through all 256 byte values, control characters and NUL among them.
    for (int i = 0; i < 3000; ++i) text.push_back(char(i * 7));
    rtl::WriteStdout(text);
    EXPECT_EQ(m.out, text);
}

}  // namespace
