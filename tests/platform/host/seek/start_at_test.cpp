// The start moment's arithmetic: which frames it holds back and where the
// sound is cut, with values worked out by hand at 44100 samples a second.
#include "platform/host/seek/start_at.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using host::StartAt;
using pc::kMicrosecond;
using pc::kMillisecond;
using pc::kSecond;

pc::Frame frameEnding(pc::Ticks end) {
    pc::Frame f;
    f.end = end;
    return f;
}

TEST(StartAt, FromPowerOnHoldsNothingBack) {
    StartAt s;
    EXPECT_TRUE(s.live());
    EXPECT_EQ(s.use(frameEnding(1)), StartAt::Use::Out);
    std::array<std::int16_t, 8> block{};
    pc::Ticks start = 0;
    const std::int16_t* frames = block.data();
    std::size_t count = 4;
    EXPECT_TRUE(s.sound(start, frames, count));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(s.fromMoment(3 * kSecond), 3 * kSecond);
}

TEST(StartAt, FramesBeforeTheMomentAreHeldTheOneOnScreenAtItIsTheMoment) {
    StartAt s(12 * kSecond);
    const pc::Ticks period = 14268 * kMicrosecond;  // 70.09 Hz
    const pc::Ticks before = 12 * kSecond - 10 * kMillisecond;
    EXPECT_EQ(s.use(frameEnding(before)), StartAt::Use::Held);
    EXPECT_FALSE(s.frameEnd(before));
    EXPECT_FALSE(s.live());
    // 10 ms before the moment: close enough for the next frames to be drawn.
    EXPECT_TRUE(s.drawFrom(before));
    EXPECT_FALSE(s.drawFrom(11 * kSecond));
    // The next frame covers 12 s: it is the moment's; after it, every output.
    EXPECT_EQ(s.use(frameEnding(before + period)), StartAt::Use::Moment);
    EXPECT_TRUE(s.frameEnd(before + period));
    EXPECT_TRUE(s.live());
    EXPECT_FALSE(s.frameEnd(before + 2 * period));  // only once
    EXPECT_EQ(s.use(frameEnding(before + 2 * period)), StartAt::Use::Out);
}

TEST(StartAt, AFrameEndingAtTheMomentIsHeldAndTheNextIsTheFirstOut) {
    StartAt s(2 * kSecond);
    EXPECT_EQ(s.use(frameEnding(2 * kSecond)), StartAt::Use::Held);
    EXPECT_TRUE(s.frameEnd(2 * kSecond));
    EXPECT_EQ(s.use(frameEnding(2 * kSecond + 16 * kMillisecond)), StartAt::Use::Out);
}

TEST(StartAt, TheRunsEndBeforeTheMomentIsNamedAfterItTheOutputsTakeTheRest) {
    StartAt early(30 * kSecond);
    EXPECT_FALSE(early.endAt(25 * kSecond));
    StartAt late(30 * kSecond);
    EXPECT_TRUE(late.endAt(30 * kSecond));
    EXPECT_TRUE(late.live());
}

TEST(StartAt, SoundIsCutAtTheMomentsSample) {
    // 1 s is sample 44100; 1.0001 s is 44104.41, so sample 44104.
    StartAt s(1000100 * kMicrosecond);
    std::array<std::int16_t, 2 * 16> block{};
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = std::int16_t(i);
    struct Case {
        std::int64_t firstSample;  // of the block
        bool kept;
        std::size_t count;         // left of 16
        std::int16_t firstLeft;    // the first sample's left value left
    };
    for (const Case& c : {Case{44080, false, 0, 0}, Case{44088, false, 0, 0}, Case{44089, true, 1, 30},
                          Case{44100, true, 12, 8}, Case{44104, true, 16, 0}, Case{50000, true, 16, 0}}) {
        pc::Ticks start = pc::SoundOut::timeOf(c.firstSample);
        const std::int16_t* frames = block.data();
        std::size_t count = 16;
        EXPECT_EQ(s.sound(start, frames, count), c.kept) << c.firstSample;
        if (!c.kept) continue;
        EXPECT_EQ(count, c.count) << c.firstSample;
        EXPECT_EQ(frames[0], c.firstLeft) << c.firstSample;
        EXPECT_EQ(pc::SoundOut::frameAt(start), std::max<std::int64_t>(c.firstSample, 44104)) << c.firstSample;
    }
}

TEST(StartAt, AFileFromTheMomentCountsSamplesFromItsSample) {
    StartAt s(1000100 * kMicrosecond);  // sample 44104
    EXPECT_EQ(pc::SoundOut::frameAt(s.fromMoment(pc::SoundOut::timeOf(44104))), 0);
    EXPECT_EQ(pc::SoundOut::frameAt(s.fromMoment(pc::SoundOut::timeOf(44105))), 1);
    EXPECT_EQ(pc::SoundOut::frameAt(s.fromMoment(pc::SoundOut::timeOf(88208))), 44104);
    EXPECT_EQ(s.fromMoment(0), 0);  // before it: nothing
}

}  // namespace
