#include "tools/song/compose.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <tuple>

namespace song {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Drums are played at C-3 (period 214): 7093789.2 / (2 * 214) Hz.
constexpr double kDrumRate = 7093789.2 / 428.0;

enum SampleSlot : std::uint8_t { kKick = 1, kSnare, kHat, kCrash, kBass, kLead, kPad };

// A fixed noise source, so the song is the same on every build.
struct Noise {
    std::uint32_t state = 0x2545F491u;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483648.0 - 1.0;
    }
};

std::int8_t clip(double v) {
    v = std::round(v * 127.0);
    return std::int8_t(std::max(-127.0, std::min(127.0, v)));
}

Sample drum(const std::string& name, double seconds, auto&& voice) {
    Sample s;
    s.name = name;
    std::size_t n = std::size_t(seconds * kDrumRate) & ~std::size_t(1);
    for (std::size_t i = 0; i < n; ++i) s.data.push_back(clip(voice(double(i) / kDrumRate)));
    return s;
}

// One looped cycle of `length` samples, from harmonic amplitudes (sine terms).
Sample tone(const std::string& name, int length, int cycles, std::uint8_t volume, auto&& harmonic) {
    Sample s;
    s.name = name;
    s.volume = volume;
    double peak = 0;
    std::vector<double> v(std::size_t(length) * cycles);
    for (std::size_t i = 0; i < v.size(); ++i) {
        double x = 2 * kPi * double(i % std::size_t(length)) / length, sum = 0;
        for (int k = 1; k <= length / 2 - 1; ++k) sum += harmonic(k) * std::sin(k * x);
        v[i] = sum;
        peak = std::max(peak, std::abs(sum));
    }
    for (double x : v) s.data.push_back(clip(0.95 * x / peak));
    s.loopStart = 0;
    s.loopLength = s.data.size();
    return s;
}

std::vector<Sample> makeSamples() {
    std::vector<Sample> samples;
    samples.push_back(drum("kick", 0.28, [phase = 0.0](double t) mutable {
        double f = 42 + 120 * std::exp(-t * 28);
        phase += 2 * kPi * f / kDrumRate;
        double click = t < 0.004 ? 0.6 * (1 - t / 0.004) : 0;
        return std::sin(phase) * std::exp(-t * 9) + click;
    }));
    samples.push_back(drum("snare", 0.22, [noise = Noise{}, phase = 0.0](double t) mutable {
        phase += 2 * kPi * 185 / kDrumRate;
        return 0.75 * noise.next() * std::exp(-t * 16) + 0.55 * std::sin(phase) * std::exp(-t * 30);
    }));
    // The hat plays at its accent's volume; the off-beats set theirs.
    samples.push_back(drum("hat", 0.06, [noise = Noise{77}, last = 0.0](double t) mutable {
        double n = noise.next(), hp = n - last;
        last = n;
        return 0.6 * hp * std::exp(-t * 70);
    }));
    samples.back().volume = 44;
    samples.push_back(drum("crash", 0.9, [noise = Noise{1234}, last = 0.0](double t) mutable {
        double n = noise.next(), hp = n - 0.6 * last;
        last = n;
        return 0.6 * hp * std::exp(-t * 4.5);
    }));
    // Tones: a 64-sample cycle sounds C2 at C-1; a 32-sample cycle C4 at C-2.
    samples.push_back(tone("bass", 64, 2, 56, [](int k) { return k <= 10 ? (k == 1 ? 1.4 : 1.0 / k) : 0.0; }));
    samples.push_back(tone("lead", 32, 4, 44, [](int k) {
        // A bright pulse: odd and even harmonics, softened at the top.
        double pulse = std::sin(k * kPi * 0.3) / k;
        return std::abs(pulse) * (k <= 9 ? 1.0 : 0.4);
    }));
    samples.push_back(tone("pad", 32, 4, 36, [](int k) { return k % 2 ? 1.0 / (k * k) : 0.0; }));
    return samples;
}

// Notes as octave (1-3) and semitone, chords of the progression.
struct Note {
    int octave, semitone;
};
enum Chord { Am, F, C, G };
constexpr int kRoot[4] = {9, 5, 0, 7};    // A, F, C, G
constexpr int kThird[4] = {3, 4, 4, 4};   // minor for Am
const Chord kProgression[4] = {Am, F, C, G};

enum Section { Intro, Build, Drop, Verse, VerseB, Chorus, Quiet, Rise, Outro, End };

// The channels, and where each sits (extended effect E8x, the channel's pan:
// 0 left, 8 the middle, F right, set on the song's first row). The bass and
// the drums, most of the song's energy, in the middle; the lead a little to
// the left, the hats and the chords to the right: every instrument is heard on
// both sides, and left and right stay within a decibel of each other in every
// section. A player that pans a four-channel module's channels left, right,
// right, left by default would otherwise put each instrument on one side only.
enum Channel : std::size_t { kDrumsChannel = 0, kBassChannel = 1, kLeadChannel = 2, kHatsChannel = 3 };
constexpr std::uint8_t kPan[4] = {0x88, 0x88, 0x87, 0x8A};

Cell note(Note n, std::uint8_t sample, std::uint8_t effect = 0, std::uint8_t param = 0) {
    return Cell{period(n.octave, n.semitone), sample, effect, param};
}
Cell fx(std::uint8_t effect, std::uint8_t param) { return Cell{0, 0, effect, param}; }

// Melodies: (row, octave, semitone) for each chord.
struct Step {
    int row;
    Note n;
};
const std::vector<Step> kVerse[4] = {
    {{0, {2, 4}}, {3, {2, 9}}, {6, {3, 0}}, {8, {2, 11}}, {10, {2, 9}}, {14, {2, 4}}},
    {{0, {2, 5}}, {3, {2, 9}}, {6, {3, 0}}, {8, {3, 2}}, {10, {3, 0}}, {14, {2, 9}}},
    {{0, {2, 7}}, {3, {3, 0}}, {6, {3, 4}}, {8, {3, 2}}, {10, {3, 0}}, {14, {2, 7}}},
    {{0, {3, 2}}, {3, {2, 11}}, {6, {2, 7}}, {8, {2, 9}}, {10, {2, 11}}, {12, {3, 2}}},
};
const std::vector<Step> kVerseB[4] = {
    {{0, {3, 4}}, {2, {3, 2}}, {3, {3, 0}}, {6, {2, 9}}, {8, {3, 0}}, {10, {3, 4}}, {12, {3, 2}}},
    {{0, {3, 0}}, {2, {2, 9}}, {3, {3, 0}}, {6, {3, 5}}, {8, {3, 4}}, {10, {3, 2}}, {12, {3, 0}}},
    {{0, {3, 4}}, {3, {3, 7}}, {6, {3, 4}}, {8, {3, 2}}, {10, {3, 0}}, {12, {2, 11}}},
    {{0, {2, 11}}, {2, {3, 2}}, {4, {3, 7}}, {8, {3, 5}}, {10, {3, 4}}, {12, {3, 2}}, {14, {2, 11}}},
};
const std::vector<Step> kChorus[4] = {
    {{0, {3, 0}}, {2, {3, 4}}, {4, {3, 9}}, {6, {3, 7}}, {8, {3, 4}}, {10, {3, 2}}, {12, {3, 0}}, {14, {3, 2}}},
    {{0, {3, 0}}, {2, {3, 5}}, {4, {3, 9}}, {6, {3, 7}}, {8, {3, 5}}, {10, {3, 4}}, {12, {3, 0}}, {14, {2, 9}}},
    {{0, {3, 7}}, {2, {3, 4}}, {4, {3, 0}}, {6, {3, 4}}, {8, {3, 7}}, {10, {3, 9}}, {12, {3, 7}}, {14, {3, 4}}},
    {{0, {2, 11}}, {2, {3, 2}}, {4, {3, 7}}, {6, {3, 2}}, {8, {2, 11}}, {10, {3, 2}}, {12, {3, 4}}},
};
const std::vector<Step> kQuiet[4] = {
    {{0, {2, 9}}, {8, {3, 0}}},
    {{0, {2, 9}}, {8, {3, 0}}},
    {{0, {2, 7}}, {8, {3, 4}}},
    {{0, {2, 11}}, {8, {3, 2}}},
};

Pattern makePattern(Section section, Chord chord) {
    Pattern p;
    auto& rows = p.rows;
    const int root = kRoot[chord];
    const std::uint8_t arp = std::uint8_t((kThird[chord] << 4) | 7);
    const bool drums = section != Quiet && section != Intro && section != End;
    const bool groove = section == Drop || section == Verse || section == VerseB || section == Chorus ||
                        section == Outro;

    // Kick and snare.
    if (section == Intro) {
        rows[0][kDrumsChannel] = note({3, 0}, kKick);
        rows[8][kDrumsChannel] = note({3, 0}, kKick);
    } else if (groove) {
        for (int r : {0, 6, 8}) rows[std::size_t(r)][kDrumsChannel] = note({3, 0}, kKick);
        if (section == Chorus) rows[14][kDrumsChannel] = note({3, 0}, kKick, 0xC, 40);
        for (int r : {4, 12}) rows[std::size_t(r)][kDrumsChannel] = note({3, 0}, kSnare);
    } else if (section == Build || section == Rise) {
        for (int r = 0; r < 16; r += 4) rows[std::size_t(r)][kDrumsChannel] = note({3, 0}, kKick);
        for (int r = 9; r < 16; ++r)
            rows[std::size_t(r)][kDrumsChannel] = note({3, 0}, kSnare, 0xC, std::uint8_t(20 + 6 * (r - 9)));
    } else if (section == End) {
        rows[0][kDrumsChannel] = note({3, 0}, kKick);
    }

    // The bass in eighths, the pattern break on row 15.
    if (section == Quiet || section == End) {
        rows[0][kBassChannel] = note({1, root}, kBass, 0xC, section == End ? 24 : 40);
    } else {
        const int line[8] = {0, 0, 12, 0, 0, 0, 7, 12};
        for (int i = 0; i < 8; ++i) {
            if (section == Intro && i % 2) continue;
            int semi = root + line[i];
            int oct = 1 + semi / 12;
            rows[std::size_t(2 * i)][kBassChannel] = note({oct, semi % 12}, kBass);
        }
    }
    rows[15][kBassChannel] = fx(0xD, 0);

    // The lead.
    const std::vector<Step>* melody = section == Verse    ? &kVerse[chord]
                                      : section == VerseB ? &kVerseB[chord]
                                      : section == Chorus ? &kChorus[chord]
                                      : section == Quiet  ? &kQuiet[chord]
                                                          : nullptr;
    if (melody)
        for (const Step& s : *melody)
            rows[std::size_t(s.row)][kLeadChannel] = note(s.n, section == Quiet ? kPad : kLead);
    if (section == Verse || section == VerseB || section == Chorus)
        for (int r = 1; r < 16; ++r)
            if (rows[std::size_t(r)][kLeadChannel].period == 0) rows[std::size_t(r)][kLeadChannel] = fx(0x4, 0x34);  // vibrato on held notes

    // Hats, or the arpeggiated chord.
    if (section == Chorus || section == Quiet || section == Rise) {
        rows[0][kHatsChannel] = note({2, root}, kPad, 0x0, arp);
        for (int r = 1; r < 16; ++r) rows[std::size_t(r)][kHatsChannel] = fx(0x0, arp);
    } else if (drums || section == Intro) {
        for (int r = 0; r < 16; r += 2) rows[std::size_t(r)][kHatsChannel] = r % 4 ? note({3, 0}, kHat, 0xC, 28) : note({3, 0}, kHat);
        if (groove) rows[14][kHatsChannel] = note({3, 0}, kCrash, 0xC, 18);
    }
    if (section == Drop || section == End) rows[0][kHatsChannel] = note({3, 0}, kCrash);
    return p;
}

}  // namespace

Module composeSong() {
    Module m;
    m.title = "korvex quicktro";
    m.samples = makeSamples();

    // The song, one bar (16 rows, 1.92 s) per order position.
    std::vector<std::pair<Section, int>> plan;
    plan.push_back({Intro, 0});
    plan.push_back({Build, 1});
    plan.push_back({Drop, 2});  // the accent: the intro's flash
    for (int i = 0; i < 8; ++i) plan.push_back({i < 4 ? Verse : VerseB, i % 4});
    for (int i = 0; i < 8; ++i) plan.push_back({Chorus, i % 4});
    for (int i = 0; i < 4; ++i) plan.push_back({Verse, i % 4});
    for (int i = 0; i < 8; ++i) plan.push_back({Quiet, i % 4});
    for (int i = 0; i < 6; ++i) plan.push_back({Rise, i % 4});
    for (int i = 0; i < 8; ++i) plan.push_back({Chorus, i % 4});
    plan.push_back({Outro, 0});
    plan.push_back({Outro, 1});
    plan.push_back({End, 0});

    std::map<std::pair<int, int>, std::uint8_t> index;
    for (auto [section, i] : plan) {
        const Chord chord = kProgression[i % 4];
        auto key = std::make_pair(int(section), int(chord));
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.emplace(key, std::uint8_t(m.patterns.size())).first;
            m.patterns.push_back(makePattern(section, chord));
        }
        m.orders.push_back(it->second);
    }
    // The sync mark: effect 8 with a non-zero parameter, on the first row of the
    // drop. Effect 8 is otherwise unused by the song.
    const std::uint8_t drop = m.orders[2];
    m.patterns[drop].rows[0][0].effect = 0x8;
    m.patterns[drop].rows[0][0].param = 0x01;
    // Each channel's pan on the first row: a player sets them again whenever
    // it starts the song. The module's own speed 6, tempo 125: 50 ticks a
    // second, 0.12 s a row.
    for (std::size_t ch = 0; ch < 4; ++ch) {
        Cell& first = m.patterns[m.orders[0]].rows[0][ch];
        if (first.effect != 0 || first.param != 0) throw std::logic_error("the first row has no room for the pan");
        first.effect = 0xE;
        first.param = kPan[ch];
    }
    return m;
}

}  // namespace song
