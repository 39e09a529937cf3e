/*
 * Draws text straight into the emulated screen's cells and sends each byte to the host console
 * port as well. Start makes sure of a text mode; Write takes the cursor from the BIOS once, keeps
 * row and column itself while it draws, and hands the final position back. Screen size and segment
 * are read afresh on each non-empty Write, so a mode change in between is followed.
 */
#include "platform/runtime/console.h"

#include "platform/bios/data_area.h"
#include "platform/dos.h"
#include "platform/dos/dos_kernel.h"

namespace crt {

namespace {

using pc::FarPtr;
using pc::Regs;

constexpr std::uint8_t kTextAttr = 0x07;

bool isTextMode(std::uint8_t mode) { return mode <= 3 || mode == 7; }

struct Screen {
    std::uint16_t segment;
    int columns, rows;
};

// The text screen as the BIOS data area describes it.
Screen screen() {
    const std::uint8_t mode = dos::peekb(pc::bda::at(pc::bda::kVideoMode));
    int columns = dos::peekw(pc::bda::at(pc::bda::kColumns));
    int rows = dos::peekb(pc::bda::at(pc::bda::kRowsMinusOne)) + 1;
    // A zeroed data area gives 0 columns and 1 row; both fall back, to 80 x 25.
    if (columns <= 0 || columns > 132) columns = 80;
    if (rows < 2 || rows > 60) rows = 25;
    return Screen{mode == 7 ? pc::segment::kMonoText : pc::segment::kColorText, columns, rows};
}

FarPtr cell(const Screen& s, int row, int column) {
    // Two bytes a cell: row 1, column 2 of 80 columns is (80 + 2) * 2 = offset 164.
    return FarPtr{s.segment, std::uint16_t((row * s.columns + column) * 2)};
}

void scrollUp(const Screen& s) {
    // Top to bottom, so that each row is copied up before the next one overwrites it.
    for (int row = 1; row < s.rows; ++row)
        for (int col = 0; col < s.columns; ++col) dos::pokew(cell(s, row - 1, col), dos::peekw(cell(s, row, col)));
    for (int col = 0; col < s.columns; ++col) dos::pokew(cell(s, s.rows - 1, col), std::uint16_t(kTextAttr << 8 | ' '));
}

}  // namespace

void Start() {
    Regs r;
    r.ax = 0x0F00;
    dos::intr(0x10, r);
    if (!isTextMode(r.al() & 0x7F)) {
        r = Regs{};
        r.ax = 0x0003;
        dos::intr(0x10, r);
    }
}

void Write(std::string_view text) {
    if (text.empty()) return;
    const Screen s = screen();
    Regs r;
    r.ax = 0x0300;
    dos::intr(0x10, r);
    // A cursor outside the screen is pulled in, so the first cell written lies on it.
    int row = std::min<int>(r.dh(), s.rows - 1), col = std::min<int>(r.dl(), s.columns - 1);
    for (char ch : text) {
        const std::uint8_t c = std::uint8_t(ch);
        dos::outp(pc::DosKernel::kHostConsolePort, c);
        switch (c) {
            case 0x07:  // bell: no sound
                break;
            case 0x08:
                if (col > 0) --col;
                break;
            case 0x0A:
                ++row;
                break;
            case 0x0D:
                col = 0;
                break;
            default:
                dos::pokew(cell(s, row, col), std::uint16_t(kTextAttr << 8 | c));
                if (++col == s.columns) {
                    col = 0;
                    ++row;
                }
                break;
        }
        // Tested after each character, so row passes the end by one at most and one scroll is
        // enough.
        if (row == s.rows) {
            scrollUp(s);
            row = s.rows - 1;
        }
    }
    r = Regs{};
    r.ax = 0x0200;
    r.setDh(std::uint8_t(row));
    r.setDl(std::uint8_t(col));
    dos::intr(0x10, r);
}

void WriteLn(std::string_view text) {
    Write(text);
    Write("\r\n");
}

}  // namespace crt
