// The Vga unit: its fades and its retrace wait.
#include "intro/units/vga.h"
#include "tests/intro/fixture.h"

namespace intro_test {
namespace {

using namespace intro;

// A step and the number of frames FadeOut must take with it. The counts used below fit 64 / step +
// 2 in whole numbers: step 2 gives 32 + 2 = 34, and step 65 gives 0 + 2 = 2.
struct FadeCase {
    std::uint8_t step;
    std::uint64_t passes;
};

TEST(VgaUnit, FadeOutWaitsForItsPassesAndEndsBlack) {
    for (const FadeCase c : {FadeCase{1, 66}, FadeCase{2, 34}, FadeCase{64, 3}, FadeCase{65, 2}, FadeCase{255, 2}}) {
        SCOPED_TRACE(int(c.step));
        IntroPc m;
        SetMode(0x13);
        // Red starts at 63, the top of the range, so a fade that ends too soon leaves some of it
        // behind.
        for (int i = 0; i < 256; ++i) SetColour(std::uint8_t(i), 63, std::uint8_t(i & 63), c.step);
        WaitRetrace();
        const auto before = m.pc->vga.framesDone();
        FadeOut(c.step);
        EXPECT_EQ(m.pc->vga.framesDone() - before, c.passes);
        for (int i = 0; i < 256; ++i) {
            const auto rgb = m.pc->vga.dacEntry(i);
            ASSERT_EQ(rgb[0] | rgb[1] | rgb[2], 0) << i;
        }
    }
}

// The unit's own retrace wait, from points of the raster: it returns when
// the coming (or current) retrace ends, read from the card's timing.
TEST(VgaUnit, WaitRetraceReturnsAtTheEndOfARetrace) {
    struct Case {
        const char* what;
        int line;          // called in the middle of this raster line
        bool sameRetrace;  // the retrace it ends is under way when called
    };
    for (std::uint8_t mode : {std::uint8_t(0x13), std::uint8_t(0x03)}) {
        // A separate machine supplies the timing, because the case table needs the retrace lines
        // before the machine under test exists.
        IntroPc probe;
        SetMode(mode);
        const auto t = probe.pc->vga.timing();
        // The first and last retrace lines must be different lines for the cases below to differ.
        ASSERT_GT(t.vRetraceEnd - t.vRetraceStart, 1);
        const Case cases[] = {
            {"in the display", 100, false},
            {"on the first retrace line", t.vRetraceStart, true},
            {"on the last retrace line", t.vRetraceEnd - 1, true},
            {"on the first line after the retrace", t.vRetraceEnd, false},
            {"on the last line of the frame", t.vTotalLines - 1, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode));
            IntroPc m;
            SetMode(mode);
            pc::Vga& vga = m.pc->vga;
            const pc::Ticks lineStart = vga.nextLineStart(c.line);
            const auto line = pc::Ticks(double(t.dotsPerLine()) * double(pc::kSecond) / double(t.dotClockHz));
            m.pc->machine.advanceTo(lineStart + line / 2);
            // Worked out before the wait. From the middle of line vRetraceEnd the next start of
            // that line is a whole frame away, so returning at once fails.
            const pc::Ticks end = vga.nextLineStart(t.vRetraceEnd);
            if (c.sameRetrace) {
                ASSERT_LT(end - m.pc->machine.now(), line * (t.vRetraceEnd - t.vRetraceStart));
            }
            WaitRetrace();
            const pc::Ticks now = m.pc->machine.now();
            EXPECT_GE(now, end);
            // A quarter of a line is the leeway for noticing the end.
            EXPECT_LT(now, end + line / 4) << "returned " << double(now - end) / double(line) << " lines late";
        }
    }
}

TEST(VgaUnit, FadeOutLowersEachComponentByTheStepAPass) {
    IntroPc m;
    SetMode(0x13);
    // With a step of 3 the components 10, 3, 2 become 7, 0, 0: the last stops at 0 and does not
    // wrap below it.
    SetColour(1, 10, 3, 2);
    // Stop after the first pass has been written.
    WaitRetrace();
    const auto first = m.pc->vga.framesDone();
    // Powering off from the frame callback throws out of FadeOut, which leaves the palette as the
    // first pass wrote it.
    m.pc->vga.setFrameSink([&](const pc::Frame& f) {
        if (f.number == first + 1) m.pc->machine.powerOff("one pass", 0);
    });
    m.pc->vga.setRendering(true);
    EXPECT_THROW(FadeOut(3), pc::PowerOff);
    EXPECT_EQ(m.pc->vga.dacEntry(1), (std::array<std::uint8_t, 3>{7, 0, 0}));
}

TEST(VgaUnit, FadeOutByZeroStopsWith200) {
    IntroPc m;
    SetMode(0x13);
    // A plain try block lets the exit status be read, and a normal return counts as a failure.
    try {
        FadeOut(0);
        ADD_FAILURE() << "no stop";
    } catch (const pc::ProgramExit& e) {
        EXPECT_EQ(e.status, 200);
    }
}

}  // namespace
}  // namespace intro_test
