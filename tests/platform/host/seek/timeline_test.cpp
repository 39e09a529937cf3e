// The window's timeline: its text, and that it is drawn within the window's
// pixels across their bottom only.
#include "platform/host/window/timeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pc::kMillisecond;
using pc::kSecond;

TEST(Timeline, ElapsedAndLengthInMinutesSecondsAndTenths) {
    EXPECT_EQ(host::timelineText(0, 25861 * kMillisecond), "0:00.0 / 0:25.8");
    EXPECT_EQ(host::timelineText(12999 * kMillisecond, 25861 * kMillisecond), "0:12.9 / 0:25.8");
    EXPECT_EQ(host::timelineText(61 * kSecond + 50 * kMillisecond, -1), "1:01.0");
    EXPECT_EQ(host::timelineText(400 * kSecond, -1), "6:40.0");
}

TEST(Timeline, DrawnAcrossTheBottomOnly) {
    const int w = 320, h = 240;
    std::vector<std::uint32_t> pixels(std::size_t(w) * h, 0x808080);
    host::drawTimeline(10 * kSecond, 20 * kSecond, pixels.data(), w * 4, w, h);
    int changedAbove = 0, changedBelow = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (pixels[std::size_t(y) * w + x] != 0x808080) ++(y < h - 20 ? changedAbove : changedBelow);
    EXPECT_EQ(changedAbove, 0);
    EXPECT_GT(changedBelow, w * 10);
    // Half the bar played: bright red left of the middle of the bar, dim grey right of it.
    const std::uint32_t* row = pixels.data() + std::size_t(h - 20 + 6 + 3) * w;
    EXPECT_EQ(row[w - 8], 0x404040u);
    std::vector<std::uint32_t> small(16 * 8, 0);
    host::drawTimeline(0, -1, small.data(), 16 * 4, 16, 8);  // smaller than the band: clipped, no fault
}

}  // namespace
