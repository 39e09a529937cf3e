// libFuzzer target for what the player adds around libxmp: the mark scan over
// raw module bytes, checked against a plain reading of the pattern data, and
// the load path with the mark rule over small modules built from the input
// (only well-formed modules reach libxmp, which is not ours to fuzz): every
// module gives its mark at the latest when it first loops, the same after a
// rewind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/player/module_song.h"
#include "tools/song/mod_writer.h"

namespace {

using Marks = std::map<std::pair<int, int>, std::uint8_t>;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "module_marks_fuzz: %s\n", what);
    std::abort();
}

// Channels by the signature at 1080, as the "M.K." family names them.
int channelsOf(const std::vector<std::uint8_t>& b) {
    const std::string sig(b.begin() + 1080, b.begin() + 1084);
    for (const char* four : {"M.K.", "M!K!", "FLT4", "4CHN"})
        if (sig == four) return 4;
    for (const char* eight : {"FLT8", "OKTA", "CD81"})
        if (sig == eight) return 8;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digit(sig[0]) && sig.compare(1, 3, "CHN") == 0) return sig[0] - '0';
    if (digit(sig[0]) && digit(sig[1]) && sig.compare(2, 2, "CH") == 0) return (sig[0] - '0') * 10 + sig[1] - '0';
    return 0;
}

// Rows whose first cell with effect 8 has a non-zero parameter; the scan ends
// at the first cell the file does not hold.
Marks referenceMarks(const std::vector<std::uint8_t>& b) {
    Marks marks;
    if (b.size() < 1084) return marks;
    const int channels = channelsOf(b);
    if (channels == 0) return marks;
    const int orders = std::min<int>(b[950], 128);
    for (int order = 0; order < orders; ++order) {
        const std::size_t pattern = 1084 + std::size_t(b[952 + std::size_t(order)]) * 64 * std::size_t(channels) * 4;
        for (int row = 0; row < 64; ++row) {
            for (int ch = 0; ch < channels; ++ch) {
                const std::size_t at = pattern + (std::size_t(row) * std::size_t(channels) + std::size_t(ch)) * 4;
                if (at + 4 > b.size()) return marks;
                if ((b[at + 2] & 0x0F) == 8 && b[at + 3] != 0) {
                    marks.emplace(std::make_pair(order, row), b[at + 3]);
                    break;
                }
            }
        }
    }
    return marks;
}

void scan(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const Marks got = pc::readModMarks(bytes);
    if (got != referenceMarks(bytes)) fault("the mark scan differs from the pattern data");
    for (const auto& [at, value] : got)
        if (at.first < 0 || at.first >= 128 || at.second < 0 || at.second >= 64 || value == 0) fault("a mark out of range");
}

// A module of 1-4 orders over 1-3 patterns, speed 1-15, with breaks, jumps
// and marks where the input puts them.
song::Module build(const std::uint8_t* data, std::size_t size, int& orders) {
    std::size_t i = 0;
    auto next = [&]() -> std::uint8_t { return i < size ? data[i++] : 0; };
    song::Module m;
    song::Sample tone;
    tone.name = "tone";
    for (int k = 0; k < 32; ++k) tone.data.push_back(std::int8_t(k < 16 ? 40 : -40));
    tone.loopLength = tone.data.size();
    m.samples.push_back(tone);
    orders = 1 + next() % 4;
    const int patterns = 1 + next() % 3;
    m.patterns.resize(std::size_t(patterns));
    for (int o = 0; o < orders; ++o) m.orders.push_back(std::uint8_t(next() % patterns));
    m.patterns[0].rows[0][0] = song::Cell{song::period(2, 0), 1, 0xF, std::uint8_t(1 + next() % 15)};
    while (i + 4 <= size) {
        const std::uint8_t where = next(), row = next() % 64, kind = next(), param = next();
        song::Cell& cell = m.patterns[where % patterns].rows[row][1 + where / 64 % 3];
        switch (kind % 5) {
            case 0: cell = song::Cell{0, 0, 0xB, std::uint8_t(param % 8)}; break;           // jump to an order
            case 1: cell = song::Cell{0, 0, 0xD, std::uint8_t(param % 64 / 10 * 16 + param % 10)}; break;  // break
            case 2: cell = song::Cell{0, 0, 0x8, param}; break;                             // a mark (0: none)
            case 3: cell = song::Cell{0, 0, 0xF, std::uint8_t(1 + param % 15)}; break;      // speed
            default: cell = song::Cell{song::period(1 + param % 3, param % 12), 1, 0, 0}; break;
        }
    }
    return m;
}

void play(const std::uint8_t* data, std::size_t size) {
    int orders = 0;
    const song::Module m = build(data, size, orders);
    std::string error;
    auto s = pc::ModuleSong::load(song::encode(m), error);
    if (!s) fault("a well-formed module did not load");
    // Before the first loop each order plays once, 64 rows at most, 15 ticks a row at most.
    const int bound = (orders + 1) * 64 * 15;
    int first[2] = {-1, -1};
    for (int pass = 0; pass < 2; ++pass) {
        for (int t = 0; t < bound && first[pass] < 0; ++t) {
            const pc::PlayerSong::Step step = s->tick();
            if (step.position >= orders) fault("a position past the order list");
            if (step.mark) first[pass] = t;
        }
        if (first[pass] < 0) fault("no mark before the song looped");
        s->rewind();
    }
    if (first[0] != first[1]) fault("the mark moved after a rewind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        play(data + 1, size - 1);
    else
        scan(data + 1, size - 1);
    return 0;
}
