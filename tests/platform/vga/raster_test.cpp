#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/platform/rig.h"

namespace {

using pc::Ticks;
using pctest::Rig;

struct ModeCase {
    const char* name;
    std::function<void(Rig&)> setup;
};
const ModeCase kModes[] = {
    {"Mode13h", [](Rig& r) { r.setMode(0x13); }},
    {"Tweaked", [](Rig& r) { r.setTweaked(); }},
    {"Text", [](Rig& r) { r.setMode(0x03); }},
};

TEST(Retrace, Bit3RisesAtTheRetraceStartLineAndFallsAtItsEnd) {
    for (const auto& mode : kModes) {
        SCOPED_TRACE(mode.name);
        Rig rig;
        mode.setup(rig);
        const auto& t = rig.vga.timing();
        const Ticks start = rig.vga.nextLineStart(t.vRetraceStart);
        rig.m.advanceTo(start - 1);
        EXPECT_EQ(rig.vga.currentLine(), t.vRetraceStart - 1);
        EXPECT_EQ(rig.vga.in8(0x3DA) & 0x08, 0);
        rig.m.advanceTo(start);
        EXPECT_EQ(rig.vga.currentLine(), t.vRetraceStart);
        EXPECT_EQ(rig.vga.in8(0x3DA) & 0x08, 0x08);
        const Ticks end = rig.vga.nextLineStart(t.vRetraceEnd);
        EXPECT_NEAR(double(end - start), 2 * rig.lineTicks(), 1.0);
        rig.m.advanceTo(end - 1);
        EXPECT_EQ(rig.vga.in8(0x3DA) & 0x08, 0x08);
        rig.m.advanceTo(end);
        EXPECT_EQ(rig.vga.currentLine(), t.vRetraceEnd);
        EXPECT_EQ(rig.vga.in8(0x3DA) & 0x08, 0);
    }
}

TEST(Retrace, Bit0IsSetOutsideTheActiveArea) {
    Rig rig;
    rig.setTweaked();
    const auto& t = rig.vga.timing();
    const Ticks line = rig.vga.nextLineStart(100);
    const double dot = double(pc::kSecond) / double(t.dotClockHz);
    rig.m.advanceTo(line + Ticks(10 * dot));
    EXPECT_EQ(rig.vga.in8(0x3DA), 0x00);  // displaying
    rig.m.advanceTo(line + Ticks((t.hDisplayChars * t.charDots + 10) * dot));
    EXPECT_EQ(rig.vga.in8(0x3DA), 0x01);  // horizontal blanking
    rig.m.advanceTo(rig.vga.nextLineStart(t.vDisplayLines + 2) + Ticks(10 * dot));
    EXPECT_EQ(rig.vga.in8(0x3DA), 0x01);  // vertical blanking, before the retrace
    rig.toRetraceStart();
    EXPECT_EQ(rig.vga.in8(0x3DA), 0x09);
}

TEST(Retrace, APollEnteredDuringARetraceSeesTheFallFirst) {
    for (const auto& mode : kModes) {
        SCOPED_TRACE(mode.name);
        Rig rig;
        mode.setup(rig);
        rig.toRetraceStart();
        rig.m.advanceTo(rig.m.now() + Ticks(rig.lineTicks() / 2));
        const Ticks end = rig.vga.nextLineStart(rig.vga.timing().vRetraceEnd);
        const std::uint8_t first = rig.m.in8(0x3DA);
        ASSERT_TRUE(first & 0x08);
        std::uint8_t v = first;
        int reads = 0;
        while ((v & 0x08) == (first & 0x08)) v = (++reads, rig.m.in8(0x3DA));
        EXPECT_LT(reads, 10);
        EXPECT_GE(rig.m.now(), end);
        EXPECT_LE(rig.m.now(), end + 2 * rig.m.cost().port);
    }
}

TEST(Retrace, AThousandWaitsRunInVirtualTime) {
    Rig rig;
    rig.setTweaked();
    const Ticks start = rig.m.now();
    const std::uint64_t frames = rig.vga.framesDone();
    long reads = 0;
    for (int i = 0; i < 1000; ++i) reads += rig.waitRetraceEnd();
    EXPECT_LT(reads, 1000 * 16);  // a few reads a wait, not thousands
    EXPECT_EQ(rig.vga.framesDone() - frames, 1000u);
    EXPECT_NEAR(double(rig.m.now() - start), 1000 * rig.frameTicks(), rig.frameTicks());
    // The credits' wait returns at the start of a retrace.
    rig.waitRetraceStart();
    EXPECT_EQ(rig.vga.currentLine(), rig.vga.timing().vRetraceStart);
}

// Hours into a mode the retrace starts keep the frame's exact length: n frames
// after one retrace start comes another, n x lines x dots / dot clock later,
// each cut up to a whole picosecond.
TEST(Retrace, RetraceStartsKeepTheFramesExactLengthForHours) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> setup;
        std::int64_t dotClock, dots, lines;
    };
    const Case cases[] = {{"mode 13h", [](Rig& r) { r.setMode(0x13); }, 25'175'000, 800, 449},
                          {"the tweaked mode", [](Rig& r) { r.setTweaked(); }, 28'322'000, 896, 527}};
    for (const Case& c : cases) {
        Rig rig;
        c.setup(rig);
        rig.waitRetraceStart();
        const Ticks first = rig.m.now();
        const std::uint64_t frames = rig.vga.framesDone();
        for (const Ticks later : {Ticks(1), Ticks(600), Ticks(700), Ticks(7200)}) {
            rig.m.advanceTo(first + later * pc::kSecond);
            rig.waitRetraceStart();
            const auto n = std::int64_t(rig.vga.framesDone() - frames);
            // (now - first) x clock against n x lines x dots x 1 s: less than
            // one picosecond's worth apart.
            const __int128 gap = __int128(rig.m.now() - first) * c.dotClock - __int128(n) * c.lines * c.dots * pc::kSecond;
            EXPECT_TRUE(gap > -c.dotClock && gap < c.dotClock) << c.what << ", " << later << " s on: " << double(gap / c.dotClock) << " ps";
            EXPECT_EQ(rig.vga.currentLine(), rig.vga.timing().vRetraceStart) << c.what << ", " << later << " s on";
        }
    }
}

TEST(Retrace, APollForARetraceThatNeverComesSwitchesTheMachineOff) {
    Rig rig;
    rig.setMode(0x13);
    rig.crtc(0x11, 0x0E);
    rig.crtc(0x06, 0x00);  // 258 lines: the retrace start (412) is never reached
    rig.crtc(0x07, 0x1E);
    EXPECT_THROW(rig.waitRetraceStart(), pc::PowerOff);
}

// A DAC change at a known raster line: the lines already drawn keep the old
// colour, the ones below show the new.
struct DacCase {
    const char* name;
    bool tweaked;
    int line;      // raster line of the change
    int firstNew;  // first native row in the new colour
};
// Named in test listings by what it is, not by its bytes.
void PrintTo(const DacCase& c, std::ostream* os) { *os << c.name; }

class LineAccurate : public testing::TestWithParam<DacCase> {};

TEST_P(LineAccurate, ADacChangeShowsFromTheNextLineDown) {
    const DacCase& c = GetParam();
    Rig rig;
    rig.render();
    if (c.tweaked) {
        rig.setTweaked();
    } else {
        rig.setMode(0x13);
    }
    rig.seq(0x02, 0x0F);
    for (int off = 0; off < 0xFFFF; ++off) rig.poke(std::uint16_t(off), 7);
    rig.setColour(7, 0, 0, 63);
    rig.waitRetraceStart();
    rig.toLine(c.line);
    rig.setColour(7, 63, 0, 0);
    rig.toRetraceStart();
    const auto& pic = rig.pictures.back();
    const int h = rig.vga.timing().height;
    for (int y = 0; y < h; ++y) {
        const std::array<std::uint8_t, 3> want =
            y < c.firstNew ? std::array<std::uint8_t, 3>{0, 0, 255} : std::array<std::uint8_t, 3>{255, 0, 0};
        ASSERT_EQ(rig.pixel(pic, 5, y), want) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Scanout, LineAccurate,
                         testing::Values(DacCase{"TweakedLine200", true, 200, 201},
                                         DacCase{"TweakedLine0", true, 0, 1},
                                         DacCase{"Mode13hFirstScanOfRow100", false, 200, 101},
                                         DacCase{"Mode13hSecondScanOfRow100", false, 201, 101}),
                         [](const testing::TestParamInfo<DacCase>& i) { return std::string(i.param.name); });

TEST(Scanout, MemoryBelowTheRasterShowsThisFrameAndAboveItTheNext) {
    Rig rig;
    rig.render();
    rig.setTweaked();
    rig.waitRetraceStart();
    rig.toLine(100);
    rig.poke(std::uint16_t(300 * 90), 9);  // pixel (0, 300)
    rig.poke(std::uint16_t(50 * 90), 9);   // pixel (0, 50)
    rig.toRetraceStart();
    const auto black = std::array<std::uint8_t, 3>{0, 0, 0};
    EXPECT_NE(rig.pixel(rig.pictures.back(), 0, 300), black);
    EXPECT_EQ(rig.pixel(rig.pictures.back(), 0, 50), black);
    rig.m.spend(pc::kMicrosecond);
    rig.toRetraceStart();
    EXPECT_NE(rig.pixel(rig.pictures.back(), 0, 50), black);
}

TEST(Scanout, UnchangedFramesAreNotDrawnAgain) {
    Rig rig;
    rig.render();
    rig.setMode(0x13);
    for (int i = 0; i < 3; ++i) rig.waitRetraceStart();
    const std::size_t n = rig.frames.size();
    rig.poke(1000, 0);  // the same value: no change
    rig.seq(0x02, 0x03);  // the CPU side only
    rig.waitRetraceStart();
    ASSERT_EQ(rig.frames.size(), n + 1);
    EXPECT_FALSE(rig.frames.back().changed);
    EXPECT_EQ(rig.pictures.back(), rig.pictures[n - 1]);
    rig.seq(0x02, 0x0F);
    rig.poke(1000, 4);
    rig.waitRetraceStart();
    EXPECT_TRUE(rig.frames.back().changed);
    EXPECT_NE(rig.pictures.back(), rig.pictures[n - 1]);
    EXPECT_EQ(rig.pixel(rig.pictures.back(), 1000 % 320, 1000 / 320), (std::array<std::uint8_t, 3>{170, 0, 0}));
}

TEST(Scanout, FramesEndAtTheRetraceStartAndAreCountedFromPowerOn) {
    Rig rig;
    rig.render();
    rig.setMode(0x13);
    rig.waitRetraceStart();
    rig.waitRetraceStart();
    ASSERT_EQ(rig.frames.size(), 2u);
    EXPECT_EQ(rig.frames[0].number, 0u);
    EXPECT_EQ(rig.frames[1].number, 1u);
    EXPECT_EQ(rig.frames[1].width, 320);
    EXPECT_EQ(rig.frames[1].height, 200);
    EXPECT_NEAR(rig.frames[1].hz, 70.086, 0.001);
    EXPECT_NEAR(double(rig.frames[1].end - rig.frames[0].end), rig.frameTicks(), 1.0);
    EXPECT_LE(rig.frames[1].end, rig.m.now());
    EXPECT_GT(rig.frames[1].end + 3 * rig.m.cost().port, rig.m.now());
}

TEST(Scanout, TheStartAddressTakesEffectAtTheNextRetrace) {
    Rig rig;
    rig.render();
    rig.setMode(0x13);
    for (int i = 0; i < 640; ++i) rig.poke(std::uint16_t(i), i < 320 ? 1 : 2);
    rig.waitRetraceStart();
    rig.toLine(100);
    rig.crtc(0x0D, 80);  // one row of 320 bytes further on
    rig.toRetraceStart();
    const auto one = rig.pixel(rig.pictures.back(), 0, 0);
    EXPECT_EQ(one, (std::array<std::uint8_t, 3>{0, 0, 170}));
    rig.m.spend(pc::kMicrosecond);
    rig.toRetraceStart();
    EXPECT_EQ(rig.pixel(rig.pictures.back(), 0, 0), (std::array<std::uint8_t, 3>{0, 170, 0}));
    EXPECT_EQ(rig.vga.displayStart(), 80);
}

TEST(Scanout, TextModeShowsGlyphsAttributesNineDotCellsAndABlinkingCursor) {
    Rig rig;
    rig.render();
    rig.m.poke8(pc::FarPtr{0xB800, 0}, 'H');
    rig.m.poke8(pc::FarPtr{0xB800, 1}, 0x1E);      // yellow on blue
    rig.m.poke8(pc::FarPtr{0xB800, 2}, 0xC4);      // a line-drawing character
    rig.m.poke8(pc::FarPtr{0xB800, 3}, 0x07);
    pc::Regs r;
    r.ax = 0x0200;
    r.dx = 0x0100;  // cursor to row 1, column 0
    rig.m.intr(0x10, r);
    rig.waitRetraceStart();  // the frame in progress had drawn its first rows already
    rig.waitRetraceStart();
    const auto& pic = rig.pictures.back();
    const std::array<std::uint8_t, 3> yellow{255, 255, 85}, blue{0, 0, 170}, grey{170, 170, 170}, black{0, 0, 0};
    for (int y = 0; y < 16; ++y) {
        const std::uint8_t bits = rig.m.rawRead8(pc::rom::kFont8x16.linear() + 'H' * 16 + std::uint32_t(y));
        for (int x = 0; x < 8; ++x) ASSERT_EQ(rig.pixel(pic, x, y), (bits & (0x80 >> x)) ? yellow : blue) << x << "," << y;
        EXPECT_EQ(rig.pixel(pic, 8, y), blue);  // the ninth dot: background
        const std::uint8_t line = rig.m.rawRead8(pc::rom::kFont8x16.linear() + 0xC4 * 16 + std::uint32_t(y));
        EXPECT_EQ(rig.pixel(pic, 17, y), (line & 1) ? grey : black);  // line graphics repeat the eighth dot
    }
    // The cursor: scan lines 13-14 of row 1, on for 8 frames and off for 8.
    std::string phases;
    for (int i = 0; i < 32; ++i) {
        rig.waitRetraceStart();
        phases += rig.pixel(rig.pictures.back(), 3, 16 + 13) == grey ? '#' : '.';
    }
    EXPECT_NE(phases.find("########........"), std::string::npos) << phases;
    EXPECT_EQ(rig.pixel(rig.pictures.back(), 3, 16 + 12), black);
}

}  // namespace

namespace {

TEST(Scanout, AModeSetInMidFrameGoesOnFromTheLineInProgress) {
    pctest::Rig rig;
    rig.render();
    rig.waitRetraceStart();
    rig.toLine(100);  // text mode, mid-frame
    rig.setMode(0x13);
    for (int i = 0; i < 64000; ++i) rig.poke(std::uint16_t(i), 4);
    const std::size_t before = rig.frames.size();
    rig.waitRetraceStart();
    rig.waitRetraceStart();
    ASSERT_EQ(rig.frames.size(), before + 2);
    const pc::Frame& a = rig.frames[before];
    const pc::Frame& b = rig.frames[before + 1];
    EXPECT_EQ(a.number + 1, b.number);
    EXPECT_EQ(b.width, 320);
    EXPECT_NEAR(double(b.end - a.end), rig.frameTicks(), 1.0);
    // The frame after the switch is whole: every row in colour 4.
    for (int y = 0; y < 200; ++y) ASSERT_EQ(rig.pixel(rig.pictures.back(), 319, y)[0], 170) << y;
}

}  // namespace

namespace {

// One row drawn again in a frame leaves the rows around it as they were: the
// first pixel of the row below keeps its colour.
struct RowRedrawCase {
    const char* name;
    std::function<void(Rig&)> setup;  // the mode, every pixel in one colour
    std::uint16_t changedOffset;      // a store of 0 here changes row 3 only
    std::array<std::uint8_t, 3> colour;
};

void PrintTo(const RowRedrawCase& c, std::ostream* os) { *os << c.name; }

class RowRedraw : public testing::TestWithParam<RowRedrawCase> {};

TEST_P(RowRedraw, TheRowBelowKeepsItsFirstPixel) {
    const RowRedrawCase& c = GetParam();
    Rig rig;
    rig.render();
    c.setup(rig);
    rig.waitRetraceStart();
    rig.waitRetraceStart();
    ASSERT_EQ(rig.pixel(rig.pictures.back(), 0, 4), c.colour);
    rig.poke(c.changedOffset, 0);
    rig.waitRetraceStart();
    const auto& pic = rig.pictures.back();
    ASSERT_NE(pic, rig.pictures[rig.pictures.size() - 2]) << "row 3 was drawn again";
    EXPECT_EQ(rig.pixel(pic, 0, 4), c.colour);
    EXPECT_EQ(rig.pixel(pic, 0, 3), c.colour);
}

// A frame's changed rows are those whose pixels changed: a row drawn again
// because it shares a memory block with one that changed, or after a palette
// entry it does not show changed, is not one of them.
TEST_P(RowRedraw, OnlyRowsWhosePixelsChangedAreFlagged) {
    const RowRedrawCase& c = GetParam();
    Rig rig;
    rig.render();
    c.setup(rig);
    rig.waitRetraceStart();
    rig.waitRetraceStart();
    rig.poke(c.changedOffset, 0);
    rig.waitRetraceStart();
    std::vector<std::uint8_t> want(rig.rowsChanged.back().size(), 0);
    want[3] = 1;
    EXPECT_EQ(rig.rowsChanged.back(), want);
    EXPECT_TRUE(rig.frames.back().changed);
    rig.m.out8(0x3C8, 200);  // a DAC entry no pixel shows
    for (int i = 0; i < 3; ++i) rig.m.out8(0x3C9, 63);
    rig.waitRetraceStart();
    EXPECT_EQ(rig.rowsChanged.back(), std::vector<std::uint8_t>(want.size(), 0));
    EXPECT_FALSE(rig.frames.back().changed);
}

void fillWindow(Rig& rig, std::uint8_t v) {
    for (int off = 0; off < 0x10000; ++off) rig.poke(std::uint16_t(off), v);
}

INSTANTIATE_TEST_SUITE_P(
    Scanout, RowRedraw,
    testing::Values(RowRedrawCase{"Mode13h",
                                  [](Rig& r) {
                                      r.setMode(0x13);
                                      fillWindow(r, 7);
                                  },
                                  3 * 320 + 5, {170, 170, 170}},
                    RowRedrawCase{"Tweaked",
                                  [](Rig& r) {
                                      r.setTweaked();
                                      fillWindow(r, 7);
                                  },
                                  3 * 90 + 5, {170, 170, 170}},
                    RowRedrawCase{"SixteenColours",
                                  [](Rig& r) {
                                      r.setMode(0x13);
                                      fillWindow(r, 0xFF);
                                      r.m.in8(0x3DA);         // attribute flip-flop to the index
                                      r.m.out8(0x3C0, 0x30);  // mode control, palette source kept
                                      r.m.out8(0x3C0, 0x01);  // graphics, 16 colours
                                  },
                                  3 * 320 + 5, {255, 255, 255}}),
    [](const testing::TestParamInfo<RowRedrawCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A store into any pixel of a row shows in the next frame, the row marked
// changed: whichever of the memory blocks the row fetches from it falls in
// (rows starting on a block's edge or inside one, of 6, 7, 20 and 21 blocks).
struct EveryPixelCase {
    const char* name;
    bool tweaked;
    std::uint8_t start;  // CRTC start address, low byte
    int row;
};

TEST(Scanout, AStoreIntoAnyPixelOfARowShowsInTheNextFrame) {
    const EveryPixelCase cases[] = {
        {"Mode13hRowOnABlockEdge", false, 0, 5},  // 320 offsets from 1600: 20 blocks
        {"Mode13hRowInsideABlock", false, 1, 5},  // from 1604: 21 blocks
        {"TweakedRow1", true, 0, 1},              // 90 offsets from 90: 7 blocks
        {"TweakedRow2", true, 0, 2},              // from 180: 6 blocks
        {"TweakedRow3", true, 0, 3},              // from 270: 7 blocks
    };
    for (const EveryPixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        std::vector<std::uint8_t> picture, changed;
        rig.vga.setFrameSink([&](const pc::Frame& f) {
            picture.assign(f.rgb, f.rgb + std::size_t(f.width) * f.height * 3);
            changed.assign(f.rowsChanged, f.rowsChanged + f.height);
        });
        rig.vga.setRendering(true);
        if (c.tweaked) {
            rig.setTweaked();
        } else {
            rig.setMode(0x13);
        }
        rig.seq(0x02, 0x0F);
        for (int off = 0; off < 0x10000; ++off) rig.poke(std::uint16_t(off), 7);
        rig.outIndexed(0x3D4, 0x0D, c.start);
        rig.waitRetraceStart();
        rig.waitRetraceStart();
        const int width = rig.vga.timing().width;
        const std::array<std::uint8_t, 3> grey = rig.pixel(picture, 0, c.row);
        for (int x = 0; x < width; ++x) {
            if (c.tweaked) {
                rig.seq(0x02, std::uint8_t(1 << (x & 3)));
                rig.poke(std::uint16_t(c.row * 90 + x / 4), 1);
            } else {
                rig.poke(std::uint16_t(c.start * 4 + c.row * 320 + x), 1);
            }
            rig.waitRetraceStart();
            ASSERT_EQ(changed[std::size_t(c.row)], 1) << "x=" << x;
            ASSERT_NE(rig.pixel(picture, x, c.row), grey) << "x=" << x;
            ASSERT_EQ(rig.pixel(picture, x, c.row), (std::array<std::uint8_t, 3>{0, 0, 170})) << "x=" << x;
        }
    }
}

}  // namespace
