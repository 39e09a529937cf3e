/*
 * Checks the 360 by 480 mode by calling its routines on an emulated PC and reading back the card's
 * planes, registers and frame count. Each test builds its own IntroPc and calls SetTweakedMode
 * before any drawing routine, because that call clears the planes that later checks expect to be
 * 0. Pixel x of row y lies in plane x & 3 at offset y * 90 + x / 4. The last test repeats the mode
 * change under a port tap, using tick times from a first run to place an interrupt in the later
 * ones.
 */
#include "intro/tweaked_mode.h"

#include <optional>

#include "intro/units/vga.h"
#include "tests/intro/fixture.h"
#include "tests/intro/recorder.h"

namespace intro_test {
namespace {

using namespace intro;

// Expected values of CRTC registers 00h to 17h, indexed by register number; the line compare
// register is checked apart.
constexpr std::uint8_t kCrtcTable[0x18] = {0x6B, 0x59, 0x5A, 0x8E, 0x5E, 0x8A, 0x0D, 0x3E, 0x00, 0x40, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x31, 0xEA, 0xAC, 0xDF, 0x2D, 0x00, 0xE7, 0x06, 0xE3};

TEST(TweakedMode, ClearsAllPlanesAndLoadsTheRegisterSet) {
    IntroPc m;
    // A stride of 997 seeds 66 offsets in each plane; the check after the call reads all 65536, so
    // memory outside the displayed rows counts too.
    for (int p = 0; p < 4; ++p)
        for (int o = 0; o < 0x10000; o += 997) m.pc->vga.setPlaneByte(p, std::uint16_t(o), 0x5A);
    SetTweakedMode();
    for (int p = 0; p < 4; ++p)
        for (int o = 0; o < 0x10000; ++o) ASSERT_EQ(m.pc->vga.planeByte(p, std::uint16_t(o)), 0) << p << ":" << o;
    EXPECT_EQ(m.pc->vga.seqReg(pc::seq::kMapMask), 0x0F);
    EXPECT_EQ(m.pc->vga.seqReg(pc::seq::kMemoryMode), 0x06);
    EXPECT_EQ(m.pc->vga.misc(), 0xE7);
    for (int i = 0; i < 0x18; ++i) EXPECT_EQ(m.pc->vga.crtcReg(i), kCrtcTable[i]) << "CRTC " << i;
    EXPECT_EQ(m.pc->vga.crtcReg(pc::crtc::kLineCompare), 0xFF);
    const auto& t = m.pc->vga.timing();
    EXPECT_EQ(t.width, 360);
    EXPECT_EQ(t.height, 480);
    EXPECT_NEAR(t.refreshHz(), 59.98, 0.01);
    EXPECT_TRUE(m.pc->machine.interruptsEnabled());
}

TEST(TweakedMode, ShowPictureDoublesEveryLineAcrossTheSeam) {
    IntroPc m;
    m.allocateHalves();
    // Rows on either side of the seam must differ, or an error there would go unseen: at x = 17,
    // row 119 gives 8Ch and row 120 gives 80h.
    for (int r = 0; r < 240; ++r)
        for (int x = 0; x < 360; ++x) m.setPicture(x, r, std::uint8_t((x * 7 + r * 13) ^ (r >> 3)));
    SetTweakedMode();
    ShowPicture();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 360; ++x) ASSERT_EQ(m.tweaked(x, y), m.picture(x, y / 2)) << x << "," << y;
    // The seam: rows 238-239 show the last line of PicTop, 240-241 the first of PicBottom.
    EXPECT_EQ(m.tweaked(17, 239), m.picture(17, 119));
    EXPECT_EQ(m.tweaked(17, 240), m.picture(17, 120));
    EXPECT_NE(m.picture(17, 119), m.picture(17, 120));
    EXPECT_EQ(m.pc->vga.seqReg(pc::seq::kMapMask), 0x0F);
    // Nothing beyond the displayed rows.
    for (int p = 0; p < 4; ++p) EXPECT_EQ(m.pc->vga.planeByte(p, 43200), 0);
}

TEST(TweakedMode, FillRowSetsTheLastRowInEveryPlane) {
    IntroPc m;
    SetTweakedMode();
    dos::outpw(0x3C4, 0x0102);  // a map mask of one plane: FillRow sets its own
    FillRow(479, 6);
    for (int p = 0; p < 4; ++p) {
        for (int o = 0; o < 90; ++o) EXPECT_EQ(m.pc->vga.planeByte(p, std::uint16_t(479 * 90 + o)), 6);
        // The bytes on either side of the row, 43109 and 43200, must stay 0: the fill covers just
        // 90 bytes a plane.
        EXPECT_EQ(m.pc->vga.planeByte(p, 479 * 90 - 1), 0);
        EXPECT_EQ(m.pc->vga.planeByte(p, 480 * 90), 0);
    }
    EXPECT_EQ(m.pc->vga.seqReg(pc::seq::kMapMask), 0x0F);
}

TEST(TweakedMode, CopyRowTakesEachGroupsLeftmostPixel) {
    IntroPc m;
    SetTweakedMode();
    for (int x = 0; x < 360; ++x) m.pc->vga.setPlaneByte(x & 3, std::uint16_t(10 * 90 + x / 4), std::uint8_t(x));
    FillRow(20, 77);
    CopyRow(10, 11);
    CopyRow(20, 21);
    for (int x = 0; x < 360; ++x) {
        // One pixel stands for its group of four: x = 300 to 303 all read 300 & 255 = 44.
        ASSERT_EQ(m.tweaked(x, 11), std::uint8_t(x & ~3)) << x;
        ASSERT_EQ(m.tweaked(x, 21), 77) << x;
    }
    EXPECT_EQ(m.pc->vga.seqReg(pc::seq::kMapMask), 0x0F);
}

TEST(TweakedMode, RollBarsEndsAsTheTableSays) {
    IntroPc m;
    SetTweakedMode();
    // A picture with a different colour in every pixel's plane, so coarsening shows.
    auto former = [](int x, int y) { return std::uint8_t(y * 5 + x * 3 + (x & 3) * 61); };
    // Within a group of four the values lie 64 apart (0, 64, 128, 192 at the top left), so a
    // coarsened row cannot pass for an untouched one.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 360; ++x) m.pc->vga.setPlaneByte(x & 3, std::uint16_t(y * 90 + x / 4), former(x, y));
    const std::uint8_t bars[5] = {6, 8, 10, 12, 14};
    for (int i = 0; i < 5; ++i) {
        FillRow(std::uint16_t(i), bars[i]);
        FillRow(std::uint16_t(479 - i), bars[i]);
    }
    auto before = [&](int x, int y) { return y <= 4 ? bars[y] : y >= 475 ? bars[479 - y] : former(x, y); };
    WaitRetrace();
    const auto frames = m.pc->vga.framesDone();
    RollBars();
    EXPECT_EQ(m.pc->vga.framesDone() - frames, 100u) << "one WaitRetrace a step";
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 360; ++x) {
            // Moved rows hold the group's leftmost pixel, while rows 105 to 374 keep full detail.
            // Row 0 ends with the old row 6 and row 99 with the old 105, so the old row 5 is gone;
            // the bottom mirrors this, row 479 taking the old 473.
            const int g = x & ~3;
            std::uint8_t want;
            if (y < 100) want = before(g, y + 6);
            else if (y < 105) want = before(g, y - 100);
            else if (y < 375) want = before(x, y);
            else if (y < 380) want = before(g, y + 100);
            else want = before(g, y - 6);
            ASSERT_EQ(m.tweaked(x, y), want) << x << "," << y;
        }
    }
    const std::uint8_t top[5] = {6, 8, 10, 12, 14}, bottom[5] = {14, 12, 10, 8, 6};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m.tweaked(200, 100 + i), top[i]);
        EXPECT_EQ(m.tweaked(200, 375 + i), bottom[i]);
    }
    EXPECT_EQ(m.pc->vga.seqReg(pc::seq::kMapMask), 0x0F);
}

}  // namespace
}  // namespace intro_test

namespace intro_test {
namespace {

using namespace intro;

// An interrupt due while the sequencer is held in reset runs only after the
// last CRTC write, with interrupts enabled again.
TEST(TweakedMode, AnInterruptDueDuringTheRegisterWritesRunsAfterTheLastCrtcWrite) {
    pc::Ticks resetAt = 0, miscAt = 0, lastCrtcAt = 0;
    {
        IntroPc m;
        PortTap tap(m.pc->machine, m.pc->vga);
        SetTweakedMode();
        for (std::size_t k = 0; k + 1 < tap.writes.size(); ++k) {
            const auto& w = tap.writes[k];
            // The reset is index 00h followed by the value 01h; !resetAt keeps the first such
            // pair.
            if (w.port == 0x3C4 && w.value == 0x00 && tap.writes[k + 1].value == 0x01 && !resetAt) resetAt = w.at;
            if (w.port == 0x3C2) miscAt = w.at;
        }
        // This needs its own loop: the last CRTC write is the last write of all, which the loop
        // above never reaches.
        for (const auto& w : tap.writes)
            if (w.port == 0x3D5) lastCrtcAt = w.at;
        ASSERT_EQ(tap.count(0x3D5), 25u) << "11h unprotected, then 00h-17h";
        ASSERT_LT(resetAt, miscAt);
        ASSERT_LT(miscAt, lastCrtcAt);
    }
    // These times carry over from the first run only because each run passes through the same
    // ticks, which the last check confirms.
    for (const pc::Ticks due : {resetAt + 1, miscAt, lastCrtcAt - 1}) {
        SCOPED_TRACE(due);
        IntroPc m;
        PortTap tap(m.pc->machine, m.pc->vga);
        // Staying empty means the interrupt never ran, which a plain count of 0 could not tell
        // from running too early.
        std::optional<std::size_t> crtcWritesSeen;
        bool enabled = false;
        m.pc->machine.schedule(
            due,
            [&] {
                crtcWritesSeen = tap.count(0x3D5);
                enabled = m.pc->machine.interruptsEnabled();
            },
            true);
        SetTweakedMode();
        ASSERT_TRUE(crtcWritesSeen.has_value()) << "the interrupt never ran";
        EXPECT_EQ(*crtcWritesSeen, 25u) << "it ran inside the register writes";
        EXPECT_TRUE(enabled);
        EXPECT_EQ(tap.writes.back().at, lastCrtcAt) << "the same run as the first";
    }
}

}  // namespace
}  // namespace intro_test
