#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/platform/rig.h"

namespace {

using pctest::Rig;

struct Geometry {
    const char* name;
    std::function<void(Rig&)> setup;
    int width, height;
    double hz;
    std::int64_t dotClock;
    int charDots, vTotal, retraceStart, retraceEnd;
};
// Named in test listings by what it is, not by its bytes.
void PrintTo(const Geometry& c, std::ostream* os) { *os << c.name; }

class ModeGeometry : public testing::TestWithParam<Geometry> {};

TEST_P(ModeGeometry, ComesFromTheRegisters) {
    const Geometry& g = GetParam();
    Rig rig;
    g.setup(rig);
    const pc::VgaTiming& t = rig.vga.timing();
    EXPECT_EQ(t.width, g.width);
    EXPECT_EQ(t.height, g.height);
    EXPECT_NEAR(t.refreshHz(), g.hz, 0.005);
    EXPECT_EQ(t.dotClockHz, g.dotClock);
    EXPECT_EQ(t.charDots, g.charDots);
    EXPECT_EQ(t.vTotalLines, g.vTotal);
    EXPECT_EQ(t.vRetraceStart, g.retraceStart);
    EXPECT_EQ(t.vRetraceEnd, g.retraceEnd);
    // The frame really lasts that long: one retrace start to the next.
    rig.toRetraceStart();
    const pc::Ticks first = rig.m.now();
    rig.m.spend(pc::kMicrosecond);
    rig.toRetraceStart();
    EXPECT_NEAR(double(rig.m.now() - first), double(pc::kSecond) / g.hz, double(pc::kSecond) / g.hz * 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ModeGeometry,
    testing::Values(
        Geometry{"Mode13h", [](Rig& r) { r.setMode(0x13); }, 320, 200, 70.086, 25'175'000, 8, 449, 412, 414},
        Geometry{"Tweaked360x480", [](Rig& r) { r.setTweaked(); }, 360, 480, 59.982, 28'322'000, 8, 527, 490, 492},
        Geometry{"Text03h", [](Rig& r) { r.setMode(0x03); }, 720, 400, 70.087, 28'322'000, 9, 449, 412, 414},
        Geometry{"PowerOn", [](Rig&) {}, 720, 400, 70.087, 28'322'000, 9, 449, 412, 414}),
    [](const testing::TestParamInfo<Geometry>& i) { return std::string(i.param.name); });

// One register changed from mode 13h; `unprotect` first clears CRTC 11h bit 7.
struct Change {
    const char* name;
    bool unprotect;
    std::uint16_t port;  // 3D4h: CRTC; 3C4h: sequencer; 3C2h: misc output
    std::uint8_t index, value;
    int width, height;
    double hz;
    int retraceStart, retraceEnd;
};
// Named in test listings by what it is, not by its bytes.
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class OneRegister : public testing::TestWithParam<Change> {};

TEST_P(OneRegister, ChangesTheGeometryAsTheCardWould) {
    const Change& c = GetParam();
    Rig rig;
    rig.setMode(0x13);
    if (c.unprotect) rig.crtc(0x11, 0x0E);
    if (c.port == 0x3C2) {
        rig.m.out8(0x3C2, c.value);
    } else {
        rig.outIndexed(c.port, c.index, c.value);
    }
    const pc::VgaTiming& t = rig.vga.timing();
    EXPECT_EQ(t.width, c.width);
    EXPECT_EQ(t.height, c.height);
    EXPECT_NEAR(t.refreshHz(), c.hz, 0.005);
    EXPECT_EQ(t.vRetraceStart, c.retraceStart);
    EXPECT_EQ(t.vRetraceEnd, c.retraceEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Mode13h, OneRegister,
    testing::Values(
        // 25.175 MHz / (0x5F + 5) / 8 / 449 unless said otherwise.
        Change{"DisplayEndNarrower", false, 0x3D4, 0x01, 0x3F, 320, 200, 70.086, 412, 414},  // protected
        Change{"DisplayEndUnprotected", true, 0x3D4, 0x01, 0x3F, 256, 200, 70.086, 412, 414},
        Change{"HorizontalTotal", true, 0x3D4, 0x00, 0x63, 320, 200, 67.390, 412, 414},
        Change{"VerticalTotalProtected", false, 0x3D4, 0x06, 0x0B, 320, 200, 70.086, 412, 414},
        Change{"VerticalTotal", true, 0x3D4, 0x06, 0xCF, 320, 200, 25.175e6 / 800 / 465, 412, 414},
        Change{"VerticalTotalBelowTheDisplayEnd", true, 0x3D4, 0x06, 0x2F, 320, 153, 25.175e6 / 800 / 305, 412, 414},
        Change{"NoScanDoubling", false, 0x3D4, 0x09, 0x40, 320, 400, 70.086, 412, 414},
        Change{"FourLinesARow", false, 0x3D4, 0x09, 0x43, 320, 100, 70.086, 412, 414},
        Change{"DisplayEndShorter", false, 0x3D4, 0x12, 0x7F, 320, 192, 70.086, 412, 414},
        Change{"RetraceLater", false, 0x3D4, 0x10, 0xA0, 320, 200, 70.086, 416, 430},
        Change{"RetraceEndSixteen", false, 0x3D4, 0x11, 0x0C, 320, 200, 70.086, 412, 428},
        Change{"FasterClock", false, 0x3C2, 0, 0x67, 320, 200, 28.322e6 / 800 / 449, 412, 414},
        Change{"HalvedClock", false, 0x3C4, 0x01, 0x09, 320, 200, 70.086 / 2, 412, 414},
        // Four pixels a character clock in 256 colours, whatever its width.
        Change{"NineDotCells", false, 0x3C4, 0x01, 0x00, 320, 200, 25.175e6 / 900 / 449, 412, 414}),
    [](const testing::TestParamInfo<Change>& i) { return std::string(i.param.name); });

TEST(CrtcProtection, Bit7Of11hGuards00hTo07hExceptTheLineCompareBit) {
    Rig rig;
    rig.setMode(0x13);
    ASSERT_TRUE(rig.vga.crtcReg(0x11) & 0x80);
    rig.setTweaked(false);  // the table without the unprotect step
    EXPECT_EQ(rig.vga.crtcReg(0x00), 0x5F);
    EXPECT_EQ(rig.vga.crtcReg(0x01), 0x4F);
    EXPECT_EQ(rig.vga.crtcReg(0x06), 0xBF);
    EXPECT_EQ(rig.vga.crtcReg(0x07), 0x1F);  // 3Eh has bit 4 set as 1Fh does
    EXPECT_EQ(rig.vga.crtcReg(0x10), 0xEA);  // beyond 07h the table took
    EXPECT_EQ(rig.vga.timing().width, 320);

    rig.crtc(0x07, 0x0F);  // bit 4 still writes, the rest not
    EXPECT_EQ(rig.vga.crtcReg(0x07), 0x0F);
    rig.crtc(0x07, 0xFF);
    EXPECT_EQ(rig.vga.crtcReg(0x07), 0x1F);

    Rig tweaked;
    tweaked.setTweaked();  // with it: every register as written, and 11h protects again
    for (int i = 0; i < 24; ++i) EXPECT_EQ(tweaked.vga.crtcReg(i), Rig::kTweakedCrtc[i]) << i;
    tweaked.crtc(0x00, 0x00);
    EXPECT_EQ(tweaked.vga.crtcReg(0x00), 0x6B);
    EXPECT_EQ(tweaked.vga.misc(), 0xE7);
    EXPECT_EQ(tweaked.vga.seqReg(0x04), 0x06);
}

TEST(CrtcProtection, RegistersReadBackThroughTheDataPort) {
    Rig rig;
    rig.setMode(0x13);
    rig.m.out8(0x3D4, 0x13);
    EXPECT_EQ(rig.m.in8(0x3D5), 0x28);
    rig.m.out8(0x3C4, 0x04);
    EXPECT_EQ(rig.m.in8(0x3C5), 0x0E);
    EXPECT_EQ(rig.m.in8(0x3CC), 0x63);
}

}  // namespace
