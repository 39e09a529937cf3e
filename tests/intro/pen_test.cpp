/*
 * Draws pen strokes in mode 13h on an emulated PC, then checks the frames they took, the pointer's
 * position and the white pixels left behind. The fixture starts the graphics unit, sets the mode
 * and shows the mouse pointer, in that order. Tests hide the pointer before reading pixels,
 * because it is drawn on the same screen.
 */
#include "intro/pen.h"

#include <set>

#include "intro/units/gfx.h"
#include "intro/units/mouse.h"
#include "intro/units/vga.h"
#include "tests/intro/fixture.h"

namespace intro_test {
namespace {

using namespace intro;
using Point = std::pair<int, int>;

struct Pen : ::testing::Test {
    IntroPc m;
    Pen() {
        GfxStart();
        SetMode(0x13);
        EXPECT_TRUE(MouseReset());
        // Mouse x counts 640 steps across the 320 pixels, so 240 is pixel 120; y is not scaled.
        MouseMoveTo(240, 60);
        MouseShow();
    }
    // Frames that a stroke takes: one a dot.
    std::uint64_t framesOf(const std::function<void()>& stroke) {
        // Starts the count at a frame boundary, so a frame already under way is not charged to the
        // stroke.
        WaitRetrace();
        const auto before = m.pc->vga.framesDone();
        stroke();
        return m.pc->vga.framesDone() - before;
    }
    std::set<Point> white() {
        std::set<Point> out;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const auto c = m.linear13(x, y);
                EXPECT_TRUE(c == 0 || c == 15) << x << "," << y;
                if (c == 15) out.emplace(x, y);
            }
        return out;
    }
};

TEST_F(Pen, StrokesDrawBothEndsOrNothing) {
    // Horizontal strokes take start, end and row; vertical ones take column, start and end. Equal
    // ends give one dot, and a start already past the end gives none. From 30 left to 20 is 11
    // dots, as both ends count.
    EXPECT_EQ(framesOf([] { PenRight(200, 200, 120, 15); }), 1u);
    EXPECT_EQ(framesOf([] { PenRight(5, 4, 10, 15); }), 0u);
    EXPECT_EQ(framesOf([] { PenLeft(4, 5, 10, 15); }), 0u);
    EXPECT_EQ(framesOf([] { PenDown(10, 5, 4, 15); }), 0u);
    EXPECT_EQ(framesOf([] { PenUp(10, 4, 5, 15); }), 0u);
    EXPECT_EQ(framesOf([] { PenLeft(30, 20, 10, 15); }), 11u);
    EXPECT_EQ(framesOf([] { PenUp(40, 30, 20, 15); }), 11u);
    MouseHide();
    EXPECT_EQ(white(), (std::set<Point>{{200, 120}, {20, 10}, {21, 10}, {22, 10}, {23, 10}, {24, 10}, {25, 10},
                                        {26, 10}, {27, 10}, {28, 10}, {29, 10}, {30, 10}, {40, 20}, {40, 21},
                                        {40, 22}, {40, 23}, {40, 24}, {40, 25}, {40, 26}, {40, 27}, {40, 28},
                                        {40, 29}, {40, 30}}));
}

TEST_F(Pen, PenDotPutsThePointerOnThePixel) {
    PenDot(120, 60, 15);
    EXPECT_EQ(m.pc->mouse.x(), 240);
    EXPECT_EQ(m.pc->mouse.y(), 60);
    EXPECT_EQ(m.pc->mouse.showCounter(), 0) << "shown again after the dot";
    MouseHide();
    EXPECT_EQ(m.linear13(120, 60), 15) << "the dot stays when the pointer moves on";
}

TEST_F(Pen, TheFigureIsTheFrameWithHAndI) {
    EXPECT_EQ(framesOf(DrawFigure), 640u);
    EXPECT_EQ(m.pc->mouse.x(), 500) << "the pen rests on (250, 120)";
    EXPECT_EQ(m.pc->mouse.y(), 120);
    MouseHide();
    std::set<Point> want;
    // One counter draws all four sides: i is x from 120 to 200, and i - 60 is y from 60 to 140.
    for (int i = 120; i <= 200; ++i) {
        want.emplace(i, 60);
        want.emplace(i, 140);
        want.emplace(120, i - 60);
        want.emplace(200, i - 60);
    }
    for (int y = 80; y <= 120; ++y) {
        want.emplace(140, y);
        want.emplace(160, y);
        want.emplace(180, y);
    }
    // Stops at 159 because column 160 is already in the set.
    for (int x = 140; x <= 159; ++x) want.emplace(x, 100);
    EXPECT_EQ(white(), want);
    for (int x = 201; x <= 250; ++x) EXPECT_EQ(m.linear13(x, 120), 0);
}

}  // namespace
}  // namespace intro_test
