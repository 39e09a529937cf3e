// The mouse driver: reset with and without a driver, the show counter, the
// pointer drawn over the mode 13h frame buffer and put back pixel for pixel.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/mouse/mouse_driver.h"
#include "platform/pc.h"

namespace {

// The default arrow as it lands on the screen, hot spot top left: B black,
// W colour 0Fh, . what was there before.
constexpr std::array<const char*, 16> kArrow{
    "BB..............", "BWB.............", "BWWB............", "BWWWB...........",
    "BWWWWB..........", "BWWWWWB.........", "BWWWWWWB........", "BWWWWWWWB.......",
    "BWWWWWWWWB......", "BWWWWWBBBBB.....", "BWWBWWB.........", "BWBBBWWB........",
    "BB..BWWB........", ".....BWWB.......", ".....BWWB.......", "......BB........",
};

constexpr int kW = 320, kH = 200;

class MouseTest : public ::testing::Test {
protected:
    pc::Pc p;
    pc::Machine& m = p.machine;

    pc::Regs mouse(std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
        pc::Regs r;
        r.ax = ax;
        r.cx = cx;
        r.dx = dx;
        m.intr(0x33, r);
        return r;
    }
    void mode13() {
        pc::Regs r;
        r.ax = 0x0013;
        m.intr(0x10, r);
    }
    std::uint8_t pixel(int x, int y) { return m.rawRead8(0xA0000u + std::uint32_t(y * kW + x)); }
    static std::uint8_t patternAt(int x, int y) { return std::uint8_t(x * 3 + y * 7 + 1); }
    void fillPattern() {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) m.rawWrite8(0xA0000u + std::uint32_t(y * kW + x), patternAt(x, y));
    }
    std::vector<std::uint8_t> screen() {
        std::vector<std::uint8_t> s(kW * kH);
        for (int i = 0; i < kW * kH; ++i) s[std::size_t(i)] = m.rawRead8(0xA0000u + std::uint32_t(i));
        return s;
    }
    // Every pixel: the arrow where it lies with its tip at (px, py), the pattern elsewhere.
    void expectArrowAt(int px, int py) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                char a = '.';
                if (x >= px && x < px + 16 && y >= py && y < py + 16) a = kArrow[std::size_t(y - py)][x - px];
                const std::uint8_t want = a == 'B' ? 0x00 : a == 'W' ? 0x0F : patternAt(x, y);
                ASSERT_EQ(pixel(x, y), want) << "pixel " << x << "," << y;
            }
    }
};

}  // namespace

TEST_F(MouseTest, ResetAnswersAndCentres) {
    const pc::Regs r = mouse(0x0000);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 2);
    const pc::Regs pos = mouse(0x0003);
    EXPECT_EQ(pos.cx, 320);
    EXPECT_EQ(pos.dx, 100);
    EXPECT_EQ(p.mouse.showCounter(), -1);
}

TEST(Mouse, WithoutADriverResetLeavesTheRegisters) {
    pc::PcSettings s;
    s.mouse = false;
    pc::Pc p(s);
    pc::Regs r;
    r.bx = 0x1234;
    p.machine.intr(0x33, r);
    EXPECT_EQ(r.ax, 0x0000);
    EXPECT_EQ(r.bx, 0x1234);
    r.ax = 0x0001;
    p.machine.intr(0x33, r);
    EXPECT_EQ(r.ax, 0x0001);
}

TEST_F(MouseTest, ShowHideCounter) {
    mode13();
    mouse(0x0000);
    struct Step {
        std::uint16_t ax;
        int counter;
        bool drawn;
    };
    for (const Step& s : {Step{1, 0, true}, Step{1, 0, true}, Step{2, -1, false}, Step{2, -2, false},
                          Step{1, -1, false}, Step{1, 0, true}, Step{0, -1, false}, Step{1, 0, true}}) {
        mouse(s.ax);
        EXPECT_EQ(p.mouse.showCounter(), s.counter) << "after " << s.ax;
        EXPECT_EQ(p.mouse.drawn(), s.drawn) << "after " << s.ax;
    }
}

TEST_F(MouseTest, PointerDrawnAndRestoredPixelExactly) {
    mode13();
    mouse(0x0000);
    fillPattern();
    const auto before = screen();
    mouse(0x0004, 2 * 100, 50);
    EXPECT_EQ(screen(), before) << "hidden: nothing drawn";
    mouse(0x0001);
    expectArrowAt(100, 50);
    mouse(0x0004, 2 * 40, 120);  // moving while shown: the old place comes back first
    expectArrowAt(40, 120);
    mouse(0x0002);
    EXPECT_EQ(screen(), before);
}

TEST_F(MouseTest, PointerClippedAtTheScreenEdges) {
    mode13();
    mouse(0x0000);
    fillPattern();
    const auto before = screen();
    // Beyond the end of the frame buffer lies memory the pointer must not touch.
    std::vector<std::uint8_t> past;
    for (std::uint32_t i = 64000; i < 64100; ++i) past.push_back(m.rawRead8(0xA0000u + i));
    mouse(0x0001);
    for (auto [x, y] : {std::pair{639, 199}, {630, 190}, {0, 195}, {0, 0}}) {
        mouse(0x0004, std::uint16_t(x), std::uint16_t(y));
        expectArrowAt(x / 2, y);
        for (std::uint32_t i = 64000; i < 64100; ++i) ASSERT_EQ(m.rawRead8(0xA0000u + i), past[i - 64000]);
    }
    mouse(0x0002);
    EXPECT_EQ(screen(), before);
}

TEST_F(MouseTest, SetPositionClipsToTheRange) {
    mouse(0x0000);
    struct Case {
        int x, y, wantX, wantY;
    };
    for (const Case& c : {Case{0, 0, 0, 0}, Case{639, 199, 639, 199}, Case{640, 200, 639, 199},
                          Case{1000, 50, 639, 50}, Case{-5, -1, 0, 0}, Case{241, 60, 241, 60}}) {
        mouse(0x0004, std::uint16_t(c.x), std::uint16_t(c.y));
        const pc::Regs r = mouse(0x0003);
        EXPECT_EQ(r.cx, c.wantX) << c.x;
        EXPECT_EQ(r.dx, c.wantY) << c.y;
    }
    mouse(0x0007, 100, 50);  // a range given the wrong way round is taken in order
    mouse(0x0008, 20, 30);
    mouse(0x0004, 10, 10);
    EXPECT_EQ(mouse(0x0003).cx, 50);
    EXPECT_EQ(mouse(0x0003).dx, 20);
    mouse(0x0000);  // reset gives the whole screen back
    mouse(0x0004, 639, 199);
    EXPECT_EQ(mouse(0x0003).cx, 639);
}

TEST_F(MouseTest, HostMotionMovesAShownPointer) {
    mode13();
    mouse(0x0000);
    fillPattern();
    mouse(0x0001);
    p.mouse.hostMotion(2 * 200, 30);
    expectArrowAt(200, 30);
    m.cli();
    p.mouse.hostMotion(2 * 10, 10);  // the driver's interrupt waits for STI
    expectArrowAt(200, 30);
    m.sti();
    expectArrowAt(10, 10);
    mouse(0x0002);
    p.mouse.hostMotion(700, 300);  // hidden: moves, clipped, draws nothing
    expectArrowAt(-100, -100);
    EXPECT_EQ(mouse(0x0003).cx, 639);
    EXPECT_EQ(mouse(0x0003).dx, 199);
}

TEST_F(MouseTest, ModeSetDropsWhatWasUnderThePointer) {
    mode13();
    mouse(0x0000);
    fillPattern();
    mouse(0x0001);
    mode13();  // clears the screen; the pointer is drawn afresh over the new one
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const char a = kArrow[std::size_t(y)][x];
            ASSERT_EQ(pixel(160 + x, 100 + y), a == 'W' ? 0x0F : 0x00) << x << "," << y;
        }
    mouse(0x0002);
    for (std::uint8_t v : screen()) ASSERT_EQ(v, 0);
}

TEST_F(MouseTest, NotDrawnInTextMode) {
    mouse(0x0000);
    std::vector<std::uint8_t> text(4000);
    m.copyOut(text.data(), pc::FarPtr{0xB800, 0}, text.size());
    mouse(0x0001);
    EXPECT_EQ(p.mouse.showCounter(), 0);
    EXPECT_FALSE(p.mouse.drawn());
    std::vector<std::uint8_t> after(4000);
    m.copyOut(after.data(), pc::FarPtr{0xB800, 0}, after.size());
    EXPECT_EQ(after, text);
    mode13();  // a shown pointer appears with the graphics mode
    EXPECT_TRUE(p.mouse.drawn());
    EXPECT_EQ(pixel(161, 101), 0x0F);
}
