// The view of a frame in a window: the letterbox and its mapping of points,
// the size of the first window on a desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/view/view.h"

namespace {

using host::Rect;

TEST(Letterbox, FillsTheLargestCentredFourByThreeArea) {
    struct Case {
        int w, h;
        Rect expected;
    };
    const std::vector<Case> cases = {
        {960, 720, {0, 0, 960, 720}},      // exactly 4:3
        {1280, 720, {160, 0, 960, 720}},   // wide: bars left and right
        {800, 800, {0, 100, 800, 600}},    // tall: bars top and bottom
        {1001, 777, {0, 13, 1001, 751}},    // odd sizes stay inside and centred
        {1921, 1080, {240, 0, 1440, 1080}},
        {3, 1, {1, 0, 1, 1}},
        {0, 100, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(host::letterbox(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(Letterbox, EveryNativeSizeGetsTheSameAreaAndWholeFactorsThatFit) {
    const Rect area = host::letterbox(1280, 960);
    EXPECT_EQ(area, (Rect{0, 0, 1280, 960}));
    EXPECT_EQ(host::prescale(320, 200, area), (host::Prescale{4, 4}));  // 1280x800, then smooth to 960 rows
    EXPECT_EQ(host::prescale(360, 480, area), (host::Prescale{3, 2}));  // 1080x960
    EXPECT_EQ(host::prescale(720, 400, area), (host::Prescale{1, 2}));  // 720x800
    EXPECT_EQ(host::prescale(720, 400, host::letterbox(640, 480)), (host::Prescale{1, 1}));
}

TEST(Letterbox, WindowPointsMapToFramePixels) {
    const Rect area{160, 0, 960, 720};
    auto p = host::toFrame(160, 0, area, 640, 200);
    EXPECT_EQ(int(p.x), 0);
    EXPECT_EQ(int(p.y), 0);
    p = host::toFrame(160 + 480, 360, area, 640, 200);
    EXPECT_EQ(int(p.x), 320);
    EXPECT_EQ(int(p.y), 100);
    p = host::toFrame(10, 5000, area, 640, 200);  // outside the area: clamped
    EXPECT_EQ(int(p.x), 0);
    EXPECT_EQ(int(p.y), 199);
}

TEST(FirstWindow, FitsTheUsableDesktopWithRoomForATitleBar) {
    struct Case {
        int scale;
        host::Rect usable, expected;
    };
    const Case cases[] = {
        {3, {0, 0, 1920, 1080}, {480, 180, 960, 720}},  // fits as asked
        {5, {0, 0, 1280, 1024}, {0, 32, 1280, 960}},    // 1600x1200 does not: scale 4
        {4, {0, 0, 1280, 1000}, {160, 140, 960, 720}},  // no room for a title bar: scale 3
        {3, {0, 30, 1280, 994}, {160, 167, 960, 720}},  // a panel at the top
        {2, {0, 0, 200, 100}, {0, 24, 320, 240}},       // never below scale 1
        {3, {0, 0, 0, 0}, {0, 0, 960, 720}},            // no desktop known
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::firstWindow(c.scale, c.usable), c.expected) << c.scale << " on " << c.usable.w << "x" << c.usable.h;
}

}  // namespace
