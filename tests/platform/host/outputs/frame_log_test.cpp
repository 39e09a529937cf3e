/*
 * Builds frames by hand and compares the text host::frameLogLine makes of each, with a given hash,
 * against the exact line expected, newline included.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/host/outputs/frame_log.h"

namespace {

TEST(FrameLog, OneLineInTheFixedFormat) {
    struct Case {
        std::uint64_t number;
        pc::Ticks end;
        int width, height;
        double hz;
        std::uint64_t hash;
        const char* line;
    };
    // The second end is one tick short of microsecond 25855619, so rounding instead of truncating
    // would show. The third has the largest 64-bit number and hash, which must print unsigned.
    const Case cases[] = {
        {0, 0, 720, 400, 70.0862, 0, "0 0 720 400 70.09 0000000000000000\n"},
        // Microseconds are truncated, the refresh rounded to two decimals, the hash 16 hex digits.
        {1693, 25855618 * pc::kMicrosecond + pc::kMicrosecond - 1, 320, 200, 70.0862, 0x2064eb3cef882715ull,
         "1693 25855618 320 200 70.09 2064eb3cef882715\n"},
        {18446744073709551615ull, 1 * pc::kSecond, 360, 480, 59.9787, 0xffffffffffffffffull,
         "18446744073709551615 1000000 360 480 59.98 ffffffffffffffff\n"},
    };
    for (const Case& c : cases) {
        pc::Frame f;
        f.number = c.number;
        f.end = c.end;
        f.width = c.width;
        f.height = c.height;
        f.hz = c.hz;
        EXPECT_EQ(host::frameLogLine(f, c.hash), c.line);
    }
}

}  // namespace
