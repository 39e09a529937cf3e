#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "platform/player/module_song.h"
#include "tools/song/compose.h"
#include "tools/song/korvex_music.h"
#include "tools/song/mod_writer.h"

namespace {

using song::Cell;

// One short looped tone, so the module makes sound.
song::Sample beep() {
    song::Sample s;
    s.name = "beep";
    for (int i = 0; i < 64; ++i) s.data.push_back(std::int8_t(i < 32 ? 60 : -60));
    s.loopLength = s.data.size();
    return s;
}

// Order 0: speed 3, a break after row 3 (4 rows x 3 ticks).
// Order 1: the mark (8 05h) on row 2, speed 6 from row 3, a break after row 4.
// Order 2: the same pattern as order 0.
song::Module smallModule() {
    song::Module m;
    m.title = "timeline";
    m.samples.push_back(beep());
    song::Pattern p0, p1;
    p0.rows[0][0] = Cell{song::period(2, 0), 1, 0xF, 3};
    p0.rows[3][1] = Cell{0, 0, 0xD, 0};
    p1.rows[0][0] = Cell{song::period(2, 4), 1, 0, 0};
    p1.rows[2][2] = Cell{0, 0, 0x8, 0x05};
    p1.rows[3][0] = Cell{0, 0, 0xF, 6};
    p1.rows[4][1] = Cell{0, 0, 0xD, 0};
    m.patterns = {p0, p1};
    m.orders = {0, 1, 0};
    return m;
}

TEST(ModuleSong, TicksOrdersAndTheMarkFollowTheModule) {
    std::string error;
    auto s = pc::ModuleSong::load(song::encode(smallModule()), error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->marks().size(), 1u);
    std::vector<int> positions;
    int markTick = -1, markValue = 0;
    for (int t = 0; t < 12 + 30 + 12; ++t) {
        auto step = s->tick();
        positions.push_back(step.position);
        if (step.mark) {
            EXPECT_EQ(markTick, -1) << "one mark only";
            markTick = t;
            markValue = step.mark;
        }
        EXPECT_EQ(s->tickLength(), 20 * pc::kMillisecond);  // tempo 125: 50 ticks a second
    }
    // Order 0: 4 rows x 3 ticks. Order 1: rows 0-2 at speed 3 (9 ticks), rows 3-4 at 6 (12).
    for (int t = 0; t < 12; ++t) EXPECT_EQ(positions[std::size_t(t)], 0) << t;
    for (int t = 12; t < 12 + 21; ++t) EXPECT_EQ(positions[std::size_t(t)], 1) << t;
    EXPECT_EQ(positions[33], 2);
    EXPECT_EQ(markTick, 12 + 6);  // row 2 of order 1 begins after 2 rows of 3 ticks
    EXPECT_EQ(markValue, 5);
}

// A pattern played by two orders gives its marks in each; a file cut inside a
// row gives the marks of the rows it holds whole and of a row whose mark comes
// before the cut; a row cut before its mark ends the reading, a last row cut
// after its mark does not.
TEST(ModuleSong, MarksOfRepeatedPatternsAndCutFiles) {
    auto m = smallModule();  // the mark 05h: pattern 1, row 2, channel 2
    m.patterns[1].rows[63][0] = Cell{0, 0, 0x8, 0x07};
    m.orders = {1, 0, 1};
    const auto bytes = song::encode(m);
    using Marks = std::map<std::pair<int, int>, std::uint8_t>;
    EXPECT_EQ(pc::readModMarks(bytes), (Marks{{{0, 2}, 5}, {{0, 63}, 7}, {{2, 2}, 5}, {{2, 63}, 7}}));
    // Pattern 1 starts after the header (1084 bytes) and pattern 0 (64 rows of
    // 4 cells of 4 bytes); its row 2's channel 2 is the cell at 32 + 8, its
    // row 63's channel 0 the cell at 1008.
    constexpr std::size_t kPattern1 = 1084 + 1024;
    constexpr std::size_t kMarkCellEnd = kPattern1 + 2 * 16 + 2 * 4 + 4, kLastMarkEnd = kPattern1 + 63 * 16 + 4;
    struct Case {
        std::size_t size;
        Marks want;
    };
    for (const Case& c : {Case{kLastMarkEnd, {{{0, 2}, 5}, {{0, 63}, 7}, {{2, 2}, 5}, {{2, 63}, 7}}},
                          Case{kLastMarkEnd - 1, {{{0, 2}, 5}}}, Case{kMarkCellEnd, {{{0, 2}, 5}}},
                          Case{kMarkCellEnd - 1, {}}, Case{kPattern1, {}}, Case{1100, {}}}) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(c.size));
        EXPECT_EQ(pc::readModMarks(cut), c.want) << c.size;
    }
}

TEST(ModuleSong, RewindStartsAgainFromTheTop) {
    std::string error;
    auto s = pc::ModuleSong::load(song::encode(smallModule()), error);
    ASSERT_TRUE(s);
    for (int t = 0; t < 20; ++t) s->tick();
    s->rewind();
    EXPECT_EQ(s->tick().position, 0);
}

TEST(ModuleSong, WithoutAMarkTheMarkComesWhenOrderOneBegins) {
    auto m = smallModule();
    m.patterns[1].rows[2][2] = Cell{};
    std::string error;
    auto s = pc::ModuleSong::load(song::encode(m), error);
    ASSERT_TRUE(s);
    for (int t = 0; t < 40; ++t) {
        auto step = s->tick();
        EXPECT_EQ(bool(step.mark), t == 12) << t;
    }
}

TEST(ModuleSong, TheMarkComesAtTheLatestWhenTheSongFirstLoops) {
    // Every module plays at speed 3 from its first row; a row is 3 ticks.
    struct Case {
        const char* what;
        std::vector<song::Pattern> patterns;
        std::vector<std::uint8_t> orders;
        int markTick;  // the first tick that carries the mark
        std::uint8_t value;
    };
    auto pattern = [](std::initializer_list<std::pair<int, Cell>> cells) {
        song::Pattern p;
        p.rows[0][0] = Cell{song::period(2, 0), 1, 0xF, 3};
        for (const auto& [row, cell] : cells) p.rows[std::size_t(row)][1] = cell;
        return p;
    };
    const Cell jump0{0, 0, 0xB, 0}, jump2{0, 0, 0xB, 2}, breakRow{0, 0, 0xD, 0}, mark7{0, 0, 0x8, 7};
    const Case cases[] = {
        {"one order that jumps back to order 0", {pattern({{3, jump0}})}, {0}, 12, 1},
        {"one order played to its end", {pattern({})}, {0}, 64 * 3, 1},
        {"the only mark in an order the jumps skip",
         {pattern({{3, jump2}}), pattern({{1, mark7}}), pattern({{3, breakRow}})}, {0, 1, 2}, 24, 1},
        {"the only mark in a row a break skips", {pattern({{3, breakRow}, {10, mark7}})}, {0}, 12, 1},
        {"a mark that plays comes at its row", {pattern({{3, breakRow}}), pattern({{2, mark7}})}, {0, 1}, 12 + 6, 7},
        {"no mark: order 1 begins before the loop", {pattern({{3, breakRow}}), pattern({{3, breakRow}})}, {0, 1}, 12,
         1},
    };
    for (const Case& c : cases) {
        song::Module m;
        m.samples.push_back(beep());
        m.patterns = c.patterns;
        m.orders = c.orders;
        std::string error;
        auto s = pc::ModuleSong::load(song::encode(m), error);
        ASSERT_TRUE(s) << c.what << ": " << error;
        int first = -1;
        std::uint8_t value = 0;
        for (int t = 0; t < 400; ++t) {
            if (const auto step = s->tick(); step.mark && first < 0) first = t, value = step.mark;
        }
        EXPECT_EQ(first, c.markTick) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
        // After a rewind the rule holds again, from the top.
        s->rewind();
        int again = -1;
        for (int t = 0; t < 400 && again < 0; ++t)
            if (s->tick().mark) again = t;
        EXPECT_EQ(again, c.markTick) << c.what << ", after a rewind";
    }
}

TEST(ModuleSong, OurSongHasItsMarkOnTheDrop) {
    auto m = song::composeSong();
    EXPECT_GE(m.orders.size(), 46u);
    auto marks = pc::readModMarks(song::encode(m));
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks.begin()->first, (std::pair<int, int>{2, 0}));
    std::string error;
    auto s = pc::ModuleSong::load(song::encode(m), error);
    ASSERT_TRUE(s) << error;
    pc::Ticks t = 0;
    for (int i = 0; i < 400; ++i) {
        if (s->tick().mark) break;
        t += s->tickLength();
    }
    EXPECT_GE(t, 3 * pc::kSecond);
    EXPECT_LE(t, 5 * pc::kSecond);
}

// The song's timeline, tick by tick: length, position and mark.
struct TickRecord {
    pc::Ticks length;
    int position, mark;
    bool operator==(const TickRecord&) const = default;
};

TEST(ModuleSong, ASongNobodyHearsKeepsItsTicksPositionsAndMarks) {
    const auto bytes = song::encode(song::composeSong());
    constexpr int kTicks = 4000;  // past the end of the song, into its loop
    auto play = [&](bool connect, bool sink, std::int64_t* loud) {
        std::string error;
        auto s = pc::ModuleSong::load(bytes, error);
        EXPECT_TRUE(s) << error;
        pc::Machine machine;
        pc::SoundOut out;
        if (sink)
            out.addSink([loud](pc::Ticks, const std::int16_t* frames, std::size_t count) {
                for (std::size_t i = 0; i < count * 2; ++i) *loud += frames[i] != 0;
            });
        if (connect) s->connect(&machine, &out);
        std::vector<TickRecord> timeline;
        for (int t = 0; t < kTicks && s; ++t) {
            const auto step = s->tick();
            timeline.push_back({s->tickLength(), step.position, step.mark});
            machine.spend(s->tickLength());
        }
        return timeline;
    };
    std::int64_t loud = 0;
    const auto heard = play(true, true, &loud);
    ASSERT_EQ(heard.size(), std::size_t(kTicks));
    EXPECT_GT(loud, 0) << "the heard song makes sound";
    struct Case {
        const char* what;
        bool connect, sink;
    };
    for (const Case& c : {Case{"no sound output", false, false}, Case{"an output without a sink", true, false}}) {
        const auto silent = play(c.connect, c.sink, nullptr);
        ASSERT_EQ(silent.size(), heard.size()) << c.what;
        for (std::size_t t = 0; t < heard.size(); ++t)
            ASSERT_EQ(silent[t], heard[t]) << c.what << ": tick " << t;
    }
}

// Each tick lasts 2.5 s / tempo, cut to whole sample frames at 44100 Hz
// (110250 / tempo frames), whether the song is heard or not: a module that
// goes through tempos whose ticks are whole, cut short, and the same number
// of frames for neighbouring tempos.
TEST(ModuleSong, EveryTempoGivesTheSameTicksHeardOrNot) {
    struct Case {
        int tempo;
        std::int64_t frames;  // 110250 / tempo, cut
    };
    const Case cases[] = {{32, 3445}, {33, 3340}, {97, 1136}, {125, 882}, {126, 875}, {127, 868},
                          {200, 551}, {201, 548}, {202, 545}, {254, 434}, {255, 432}};
    constexpr int kTicksEach = 8;  // speed 2: four rows of each tempo
    song::Module m;
    m.samples.push_back(beep());
    song::Pattern p;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto& row = p.rows[4 * i];
        row[0] = Cell{song::period(2, int(i % 12)), 1, 0xF, 2};
        row[1] = Cell{0, 0, 0xF, std::uint8_t(cases[i].tempo)};
    }
    p.rows[4 * std::size(cases) - 1][2] = Cell{0, 0, 0xD, 0};  // back to the first tempo
    m.patterns = {p};
    m.orders = {0};
    const auto bytes = song::encode(m);
    auto play = [&](bool heard) {
        std::string error;
        auto s = pc::ModuleSong::load(bytes, error);
        EXPECT_TRUE(s) << error;
        pc::Machine machine;
        pc::SoundOut out;
        std::int64_t frames = 0;
        if (heard) out.addSink([&frames](pc::Ticks, const std::int16_t*, std::size_t count) { frames += count; });
        s->connect(&machine, &out);
        std::vector<TickRecord> timeline;
        for (int round = 0; round < 2 && s; ++round) {
            for (const Case& c : cases) {
                const std::int64_t before = heard ? frames : 0;
                pc::Ticks length = 0;
                for (int t = 0; t < kTicksEach; ++t) {
                    const auto step = s->tick();
                    timeline.push_back({s->tickLength(), step.position, step.mark});
                    length += s->tickLength();
                    machine.spend(s->tickLength());
                }
                if (heard) {
                    EXPECT_EQ(frames - before, kTicksEach * c.frames) << "tempo " << c.tempo;
                }
                // A whole number of frames in all: within a picosecond of their time.
                const pc::Ticks want = pc::Ticks(kTicksEach * c.frames) * pc::kSecond / pc::SoundOut::kRate;
                EXPECT_LE(std::abs(length - want), 1) << "tempo " << c.tempo << (heard ? ", heard" : ", unheard");
            }
        }
        return timeline;
    };
    const auto heard = play(true), unheard = play(false);
    ASSERT_EQ(unheard.size(), heard.size());
    for (std::size_t t = 0; t < heard.size(); ++t) ASSERT_EQ(unheard[t], heard[t]) << "tick " << t;
}

// A song nobody heard at first (played in mono) that gets a listener later:
// the same ticks, positions and marks as a song heard throughout, and from then
// on stereo samples, each tick's where the ticks before it end.
TEST(ModuleSong, ASongHeardLateGoesOnWhereItWas) {
    const auto bytes = song::encode(song::composeSong());
    constexpr int kTicks = 1200;
    struct Played {
        std::vector<TickRecord> timeline;
        std::vector<pc::Ticks> starts;  // of each tick's samples, once heard
        std::vector<std::size_t> counts;
        std::int64_t loudLeft = 0, loudRight = 0;
        std::vector<std::int16_t> samples;
    };
    // The listener comes late (added at tick `listenFrom`), or is there from the
    // start but listens only from that tick on.
    auto play = [&](int listenFrom, bool fromStart = false) {
        std::string error;
        auto s = pc::ModuleSong::load(bytes, error);
        EXPECT_TRUE(s) << error;
        Played p;
        pc::Machine machine;
        pc::SoundOut out;
        s->connect(&machine, &out);
        auto sink = [&p](pc::Ticks start, const std::int16_t* frames, std::size_t count) {
            p.starts.push_back(start);
            p.counts.push_back(count);
            p.samples.insert(p.samples.end(), frames, frames + 2 * count);
            for (std::size_t i = 0; i < count; ++i) {
                p.loudLeft += frames[2 * i] != 0;
                p.loudRight += frames[2 * i + 1] != 0;
            }
        };
        int t = 0;
        if (fromStart) out.addSink(sink, [&] { return t >= listenFrom; });
        for (; t < kTicks && s; ++t) {
            if (t == listenFrom && !fromStart) out.addSink(sink);
            const auto step = s->tick();
            p.timeline.push_back({s->tickLength(), step.position, step.mark});
            machine.spend(s->tickLength());
        }
        return p;
    };
    const Played heard = play(0);
    for (const auto& [from, fromStart] : std::vector<std::pair<int, bool>>{{1, false}, {97, false}, {500, false},
                                                                           {1, true}, {97, true}, {500, true}}) {
        const Played late = play(from, fromStart);
        ASSERT_EQ(late.timeline.size(), heard.timeline.size());
        for (std::size_t t = 0; t < heard.timeline.size(); ++t)
            ASSERT_EQ(late.timeline[t], heard.timeline[t]) << "listened from tick " << from << (fromStart ? " (there from the start)" : "")
                                                     << ": tick " << t;
        ASSERT_EQ(late.starts.size(), std::size_t(kTicks - from));
        for (std::size_t i = 0; i < late.starts.size(); ++i) {
            EXPECT_EQ(late.starts[i], heard.starts[std::size_t(from) + i]) << "tick " << from + int(i);
            EXPECT_EQ(late.counts[i], heard.counts[std::size_t(from) + i]) << "tick " << from + int(i);
        }
        // From the tick after the first one heard (where libxmp ramps its
        // volume up), the same samples as a song heard all along.
        std::size_t at = 0;
        for (int t = 0; t <= from; ++t) at += 2 * heard.counts[std::size_t(t)];
        const std::size_t first = 2 * late.counts[0];
        ASSERT_EQ(late.samples.size() - first, heard.samples.size() - at);
        for (std::size_t i = first; i < late.samples.size(); ++i)
            ASSERT_EQ(late.samples[i], heard.samples[at + i - first]) << "listened from tick " << from << ": sample " << i;
        EXPECT_GT(late.loudLeft, 0) << "listened from tick " << from;
        EXPECT_GT(late.loudRight, 0) << "listened from tick " << from;
    }
}

// Rewinds before the first tick, a listener that comes between a rewind and
// the next tick, and a rewind in the middle: from each rewind on, the same
// ticks, positions, marks and samples as a song loaded, heard and played once.
TEST(ModuleSong, RewoundSongsPlayAsIfJustLoaded) {
    const auto bytes = song::encode(song::composeSong());
    constexpr int kTicks = 300;
    struct Played {
        std::vector<TickRecord> timeline;
        std::vector<std::int16_t> samples;
    };
    // `rewinds` before the listener comes, `after` between it and the first
    // tick; `middle`: ticks played (heard) before one more rewind.
    auto play = [&](int rewinds, int after, int middle) {
        std::string error;
        auto s = pc::ModuleSong::load(bytes, error);
        EXPECT_TRUE(s) << error;
        Played p;
        pc::Machine machine;
        pc::SoundOut out;
        s->connect(&machine, &out);
        for (int i = 0; i < rewinds; ++i) s->rewind();
        out.addSink([&p](pc::Ticks, const std::int16_t* frames, std::size_t count) {
            p.samples.insert(p.samples.end(), frames, frames + 2 * count);
        });
        for (int i = 0; i < after; ++i) s->rewind();
        for (int t = 0; t < middle && s; ++t) {
            s->tick();
            machine.spend(s->tickLength());
        }
        if (middle) {
            s->rewind();
            p.samples.clear();
        }
        for (int t = 0; t < kTicks && s; ++t) {
            const auto step = s->tick();
            p.timeline.push_back({s->tickLength(), step.position, step.mark});
            machine.spend(s->tickLength());
        }
        return p;
    };
    const Played once = play(0, 0, 0);
    ASSERT_EQ(once.timeline.size(), std::size_t(kTicks));
    ASSERT_FALSE(once.samples.empty());
    struct Case {
        const char* what;
        int rewinds, after, middle;
    };
    for (const Case& c : {Case{"three rewinds, then the listener", 3, 0, 0}, Case{"the listener between rewinds", 1, 2, 0},
                          Case{"a rewind after 120 ticks", 0, 0, 120}}) {
        const Played again = play(c.rewinds, c.after, c.middle);
        ASSERT_EQ(again.timeline.size(), once.timeline.size()) << c.what;
        for (std::size_t t = 0; t < once.timeline.size(); ++t)
            ASSERT_EQ(again.timeline[t], once.timeline[t]) << c.what << ": tick " << t;
        EXPECT_EQ(again.samples, once.samples) << c.what;
    }
}

// A song that keeps its timeline (made by quietTimeline, as the build makes
// it) gives the ticks, positions and marks libxmp gives, past the timeline's
// end, after a rewind in the middle, and with a listener who comes while the
// ticks come from the timeline (from then on the samples of a song that
// libxmp played all along); a timeline that is not the song's is refused and changes nothing.
TEST(ModuleSong, AKeptTimelineGivesTheTicksLibxmpGives) {
    const auto bytes = song::encode(song::composeSong());
    constexpr int kKept = 700, kTicks = 1000;  // the timeline ends at tick 700
    std::vector<std::uint8_t> timeline;
    {
        std::string error;
        auto maker = pc::ModuleSong::load(bytes, error);
        ASSERT_TRUE(maker) << error;
        const auto ticks = maker->quietTimeline(kKept);
        ASSERT_EQ(ticks.size(), std::size_t(kKept));
        timeline = maker->encodeTimeline(ticks);
    }
    struct Played {
        std::vector<TickRecord> timeline;
        std::vector<std::int16_t> samples;  // from the tick after the listener came
        bool kept = false;
    };
    // `listenFrom`: the tick a sink comes at (-1: none); `rewindAt`: a rewind
    // after that many ticks (0: none), the ticks counted again from there;
    // `atLoad`: the timeline given to the load (libxmp reads the module only
    // when it plays), else kept after it.
    auto play = [&](const std::vector<std::uint8_t>& keep, int listenFrom, int rewindAt, bool atLoad = false) {
        std::string error;
        auto s = atLoad ? pc::ModuleSong::load(bytes, error, keep) : pc::ModuleSong::load(bytes, error);
        EXPECT_TRUE(s) << error;
        Played p;
        if (!s) return p;
        p.kept = atLoad || s->keepTimeline(keep);
        pc::Machine machine;
        pc::SoundOut out;
        s->connect(&machine, &out);
        for (int t = 0; t < kTicks; ++t) {
            if (t == rewindAt && rewindAt) {
                s->rewind();
                p.timeline.clear();
            }
            if (t == listenFrom)
                out.addSink([&p](pc::Ticks, const std::int16_t* frames, std::size_t count) {
                    p.samples.insert(p.samples.end(), frames, frames + 2 * count);
                });
            const auto step = s->tick();
            p.timeline.push_back({s->tickLength(), step.position, step.mark});
            machine.spend(s->tickLength());
        }
        return p;
    };
    const Played live = play({}, 0, 0);
    ASSERT_FALSE(live.kept);
    ASSERT_EQ(live.timeline.size(), std::size_t(kTicks));
    struct Case {
        const char* what;
        int listenFrom, rewindAt;
        bool atLoad;
    };
    for (const Case& c : {Case{"nobody listens", -1, 0, false}, Case{"a rewind at tick 300", -1, 300, false},
                          Case{"a listener at tick 97", 97, 0, false}, Case{"a listener past the timeline", 850, 0, false},
                          Case{"given at the load, nobody listens", -1, 0, true},
                          Case{"given at the load, a listener at tick 97", 97, 0, true},
                          Case{"given at the load, a rewind at tick 300", -1, 300, true}}) {
        const Played kept = play(timeline, c.listenFrom, c.rewindAt, c.atLoad);
        EXPECT_TRUE(kept.kept) << c.what;
        const std::size_t from = c.rewindAt ? std::size_t(c.rewindAt) : 0;
        ASSERT_EQ(kept.timeline.size() + from, live.timeline.size()) << c.what;
        for (std::size_t t = 0; t < kept.timeline.size(); ++t)
            ASSERT_EQ(kept.timeline[t], live.timeline[t]) << c.what << ": tick " << t;
        if (c.listenFrom >= 0) {
            // The samples of a song that played live until the same listener came.
            const Played heard = play({}, c.listenFrom, 0);
            ASSERT_FALSE(kept.samples.empty()) << c.what;
            EXPECT_EQ(kept.samples, heard.samples) << c.what;
        }
    }
    // Refused: another module's timeline, one cut short or carrying a byte
    // more, another libxmp's, none at all.
    std::vector<std::uint8_t> other;
    {
        std::string error;
        auto small = pc::ModuleSong::load(song::encode(smallModule()), error);
        ASSERT_TRUE(small) << error;
        other = small->encodeTimeline(small->quietTimeline(50));
    }
    auto changed = [&](std::size_t at) {
        auto t = timeline;
        t[at] ^= 1;
        return t;
    };
    std::vector<std::uint8_t> longer = timeline;
    longer.push_back(0);
    const std::pair<const char*, std::vector<std::uint8_t>> refused[] = {
        {"another module's", other},
        {"cut short", std::vector<std::uint8_t>(timeline.begin(), timeline.end() - 1)},
        {"a byte more", longer},
        {"another libxmp's", changed(4)},
        {"not a timeline", changed(0)},
        {"only a header", std::vector<std::uint8_t>(timeline.begin(), timeline.begin() + 20)},
        {"empty", {}}};
    for (const auto& [what, bad] : refused) {
        const Played p = play(bad, -1, 0);
        EXPECT_FALSE(p.kept) << what;
        ASSERT_EQ(p.timeline.size(), live.timeline.size()) << what;
        for (std::size_t t = 0; t < p.timeline.size(); ++t) ASSERT_EQ(p.timeline[t], live.timeline[t]) << what << ": tick " << t;
        // Given at the load, the module is read at once and plays as ever.
        const Played q = play(bad, -1, 0, true);
        ASSERT_EQ(q.timeline.size(), live.timeline.size()) << what << ", at the load";
        for (std::size_t t = 0; t < q.timeline.size(); ++t)
            ASSERT_EQ(q.timeline[t], live.timeline[t]) << what << ", at the load: tick " << t;
    }
    // A module libxmp cannot read is refused at its load even with a timeline.
    std::string error;
    EXPECT_FALSE(pc::ModuleSong::load(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 600), error, timeline));
    EXPECT_FALSE(error.empty());
}

// The timeline built into the programs is their song's, made by this libxmp:
// a run nobody hears takes its ticks from there.
TEST(ModuleSong, TheProgramsSongKeepsItsBuiltInTimeline) {
    std::string error;
    auto s = pc::ModuleSong::load({kKorvexSong, kKorvexSong_size}, error);
    ASSERT_TRUE(s) << error;
    EXPECT_TRUE(s->keepTimeline({kKorvexSongTimeline, kKorvexSongTimeline_size}));
}

TEST(ModuleSong, BadModulesGiveAClearErrorAndNoCrash) {
    const auto good = song::encode(smallModule());
    std::vector<std::vector<std::uint8_t>> bad = {
        {},
        std::vector<std::uint8_t>(good.begin(), good.begin() + 600),  // cut inside the sample table
        std::vector<std::uint8_t>(good.begin(), good.begin() + 1100), // cut inside the patterns
    };
    std::mt19937 rng(7);
    for (int n : {16, 1084, 5000}) {
        std::vector<std::uint8_t> noise(static_cast<std::size_t>(n));
        for (auto& b : noise) b = std::uint8_t(rng());
        bad.push_back(noise);
    }
    for (const auto& bytes : bad) {
        std::string error;
        auto s = pc::ModuleSong::load(bytes, error);
        if (s) {
            for (int t = 0; t < 100; ++t) s->tick();  // loaded anyway: it must still play safely
        } else {
            EXPECT_FALSE(error.empty()) << bytes.size();
        }
        (void)pc::readModMarks(bytes);
    }
}

}  // namespace
