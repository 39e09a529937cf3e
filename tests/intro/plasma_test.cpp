#include "intro/plasma.h"

#include "intro/sine_table.h"
#include "intro/tweaked_mode.h"
#include "intro/units/vga.h"
#include "tests/intro/fixture.h"

namespace intro_test {
namespace {

using namespace intro;

// Colours worked out by hand from the table for a few cells of the first and
// the last frame (phases 51, 188, 211, 156 at the start, then -3, +2, +4, -1 a
// frame): 128 + (S[u + P1] + S[v + P2] + S[u + P3] + S[v + P4]) / 8, v = r + 64.
struct Cell {
    int frame, y, x;
    std::uint8_t colour;
};
const Cell kCells[] = {
    {1, 105, 0, 229},      // S[51] + S[252] + S[211] + S[220] = 167+254+184+208 = 813
    {1, 105, 356, 209},    // S[140] + S[252] + S[44] + S[220] = 4+254+187+208 = 653
    {1, 239, 180, 207},    // S[96] + S[63] + S[0] + S[31] = 36+130+254+219 = 639
    {1, 375, 0, 175},      // S[51] + S[131] + S[211] + S[99] = 167+0+184+30 = 381
    {1, 375, 356, 155},    // S[140] + S[131] + S[44] + S[99] = 4+0+187+30 = 221
    {400, 105, 0, 198},    // S[134] + S[26] + S[15] + S[77] = 0+229+246+86 = 561
    {400, 105, 356, 196},  // S[223] + S[26] + S[104] + S[77] = 215+229+20+86 = 550
    {400, 239, 180, 162},  // S[179] + S[93] + S[60] + S[144] = 86+43+139+8 = 276
    {400, 375, 0, 186},    // S[134] + S[161] + S[15] + S[212] = 0+38+246+187 = 471
    {400, 375, 356, 185},  // S[223] + S[161] + S[104] + S[212] = 215+38+20+187 = 460
};

void expectCells(IntroPc& m, int frame) {
    for (const Cell& c : kCells) {
        if (c.frame != frame) continue;
        // The byte sets a cell four pixels wide.
        for (int x = c.x; x < c.x + 4; ++x)
            EXPECT_EQ(m.tweaked(x, c.y), c.colour) << "frame " << frame << ", pixel " << x << "," << c.y;
    }
}

TEST(Plasma, DrawsFourHundredFramesOnEveryOtherRowOfTheBand) {
    IntroPc m;
    BuildSineTable();
    SineTableRef = SineTable.data();
    SetTweakedMode();
    for (int y = 0; y < 480; ++y) FillRow(std::uint16_t(y), 7);
    WaitRetrace();
    const auto frames = m.pc->vga.framesDone();
    Plasma();
    EXPECT_EQ(m.pc->vga.framesDone() - frames, 400u);
    expectCells(m, 400);
    // The band's rows in colours 128-255, one colour per four pixels; every other row untouched.
    for (int y = 0; y < 480; ++y) {
        const bool band = y >= 105 && y <= 375 && (y - 105) % 2 == 0;
        for (int x = 0; x < 360; ++x) {
            const std::uint8_t got = m.tweaked(x, y);
            if (!band) {
                ASSERT_EQ(got, 7) << x << "," << y;
            } else {
                ASSERT_GE(got, 128) << x << "," << y;
                ASSERT_EQ(got, m.tweaked(x & ~3, y)) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(m.pc->vga.seqReg(pc::seq::kMapMask), 0x0F);
}

TEST(Plasma, TheFirstFrameUsesTheStartPhases) {
    IntroPc m;
    BuildSineTable();
    SineTableRef = SineTable.data();
    SetTweakedMode();
    // Stop the machine right after the first frame has been drawn.
    WaitRetrace();
    const auto first = m.pc->vga.framesDone();
    m.pc->vga.setFrameSink([&](const pc::Frame& f) {
        if (f.number == first + 1) m.pc->machine.powerOff("first frame drawn", 0);
    });
    m.pc->vga.setRendering(true);
    try {
        Plasma();
        FAIL() << "Plasma ran to its end";
    } catch (const pc::PowerOff&) {
    }
    expectCells(m, 1);
    EXPECT_EQ(m.tweaked(0, 104), 0);
    EXPECT_EQ(m.tweaked(0, 106), 0);
    EXPECT_EQ(m.tweaked(0, 376), 0);
}

}  // namespace
}  // namespace intro_test
