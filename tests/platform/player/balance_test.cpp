#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/player/module_song.h"
#include "tools/song/compose.h"
#include "tools/song/mod_writer.h"

namespace {

// The energy of each side, per order position, of a module played once through
// by the resident player's song (until it loops or ends).
struct Sides {
    std::vector<double> left, right;  // per order position
    double totalLeft = 0, totalRight = 0;
};

Sides play(const std::vector<std::uint8_t>& bytes) {
    Sides sides;
    std::string error;
    auto song = pc::ModuleSong::load(bytes, error);
    EXPECT_TRUE(song) << error;
    if (!song) return sides;
    pc::Machine machine;
    pc::SoundOut out;
    std::size_t position = 0;
    out.addSink([&](pc::Ticks, const std::int16_t* frames, std::size_t count) {
        if (sides.left.size() <= position) {
            sides.left.resize(position + 1);
            sides.right.resize(position + 1);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const double l = frames[2 * i], r = frames[2 * i + 1];
            sides.left[position] += l * l;
            sides.right[position] += r * r;
            sides.totalLeft += l * l;
            sides.totalRight += r * r;
        }
    });
    song->connect(&machine, &out);
    int last = -1;
    for (int t = 0; t < 20000; ++t) {
        const auto step = song->tick();
        if (step.position < last) break;  // looped: once through is the whole song
        last = step.position;
        position = step.position;
        machine.spend(song->tickLength());
    }
    return sides;
}

double decibels(double a, double b) { return 10 * std::log10(a / b); }

// Our song is balanced: left and right within 1.5 dB over the whole song and
// over every stretch of four order positions (7.68 s), the shortest section.
TEST(SongBalance, OurSongIsBalancedLeftAndRight) {
    const Sides s = play(song::encode(song::composeSong()));
    ASSERT_GE(s.left.size(), 46u);
    ASSERT_GT(s.totalLeft, 0);
    EXPECT_LE(std::abs(decibels(s.totalLeft, s.totalRight)), 1.5);
    for (std::size_t p = 0; p + 4 <= s.left.size(); ++p) {
        double l = 0, r = 0;
        for (std::size_t q = p; q < p + 4; ++q) {
            l += s.left[q];
            r += s.right[q];
        }
        ASSERT_GT(l + r, 0) << "positions " << p << " to " << p + 3 << " are silent";
        EXPECT_LE(std::abs(decibels(l, r)), 1.5) << "positions " << p << " to " << p + 3;
    }
}

// Every instrument, alone, is heard on both sides: each channel with the
// others' notes taken out plays on the left and the right within 6 dB (a
// channel on one side only would be tens of decibels apart).
TEST(SongBalance, NoInstrumentOfOurSongPlaysOnOneSideOnly) {
    for (std::size_t channel = 0; channel < 4; ++channel) {
        song::Module m = song::composeSong();
        for (auto& pattern : m.patterns)
            for (auto& row : pattern.rows)
                for (std::size_t ch = 0; ch < 4; ++ch)
                    if (ch != channel) row[ch].period = row[ch].sample = 0;  // effects stay: breaks, pans
        const Sides s = play(song::encode(m));
        ASSERT_GT(s.totalLeft + s.totalRight, 0) << "channel " << channel << " is silent";
        EXPECT_LE(std::abs(decibels(s.totalLeft, s.totalRight)), 6.0) << "channel " << channel;
    }
}

// A module of one's own keeps its own panning: a note on the first channel of
// a four-channel module with no pan of its own sits on the left, as the
// channels of such a module do (left, right, right, left).
TEST(SongBalance, AnotherModuleKeepsItsOwnPanning) {
    song::Module m;
    m.title = "left";
    song::Sample tone;
    tone.name = "tone";
    for (int i = 0; i < 64; ++i) tone.data.push_back(std::int8_t(i < 32 ? 60 : -60));
    tone.loopLength = tone.data.size();
    m.samples.push_back(tone);
    song::Pattern p;
    p.rows[0][0] = song::Cell{song::period(2, 0), 1, 0, 0};
    m.patterns = {p};
    m.orders = {0};
    const Sides s = play(song::encode(m));
    ASSERT_GT(s.totalLeft, 0);
    EXPECT_GE(decibels(s.totalLeft, s.totalRight + 1), 40.0);
}

}  // namespace
