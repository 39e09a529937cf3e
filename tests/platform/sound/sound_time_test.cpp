// Sample frames against virtual time over a long run: exact far beyond the
// 209 s at which 64-bit picosecond products overflow.
#include <gtest/gtest.h>

#include "platform/sound/sound_out.h"

namespace {

using pc::kSecond;
using pc::SoundOut;

struct Case {
    std::int64_t seconds;
    pc::Ticks extra;       // picoseconds after the whole second
    std::int64_t frame;    // the frame at that time, counted from the second's first
};

}  // namespace

TEST(SoundTime, FramesAndTimesStayExactForADay) {
    const pc::Ticks frameLength = kSecond / SoundOut::kRate;  // 22675736 ps, 0.96 ps short of one
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{209, 0, 0}, Case{210, 0, 0}, Case{100000, 0, 0},
                          Case{100000, frameLength / 2, 0}, Case{100000, frameLength / 2 + 1, 1},
                          Case{100000, kSecond - 1, SoundOut::kRate}, Case{86400, 0, 0},
                          Case{86400, 7 * kSecond / (2 * SoundOut::kRate) + 1, 4}}) {
        const pc::Ticks t = c.seconds * kSecond + c.extra;
        EXPECT_EQ(SoundOut::frameAt(t), c.seconds * SoundOut::kRate + c.frame) << c.seconds << " s + " << c.extra;
    }
    for (std::int64_t frame : {std::int64_t(0), std::int64_t(44100) * 209 + 1, std::int64_t(44100) * 100000 + 7,
                               std::int64_t(44100) * 86400 - 1, std::int64_t(44100) * 86400}) {
        const pc::Ticks t = SoundOut::timeOf(frame);
        EXPECT_EQ(SoundOut::frameAt(t), frame) << frame;
        EXPECT_LE(t, frame / SoundOut::kRate * kSecond + (frame % SoundOut::kRate) * kSecond / SoundOut::kRate);
        EXPECT_EQ(SoundOut::timeOf(frame + SoundOut::kRate) - t, kSecond) << "one second of frames later";
    }
}
