/*
 * Serialises a Module into the bytes of a four-channel "M.K." module. The encoder checks the
 * format's limits as it goes, then appends title, sample headers, order table, tag, patterns and
 * sample data in that fixed order, since readers locate each part by its position. Note pitches
 * come from the period table when cells are built; the encoder packs them unchanged.
 */
#include "tools/song/mod_writer.h"

#include <algorithm>
#include <stdexcept>

namespace song {

namespace {

constexpr std::array<std::uint16_t, 36> kPeriods{
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // octave 1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // octave 2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // octave 3
};

void putName(std::vector<std::uint8_t>& out, const std::string& name, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out.push_back(i < name.size() ? std::uint8_t(name[i]) : 0);
}

// Keeps only the low 16 bits, so callers must pass at most 65535.
void putWordBE(std::vector<std::uint8_t>& out, std::size_t v) {
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

}  // namespace

std::uint16_t period(int octave, int semitone) {
    // Only the combined index is checked: octave 3, semitone 0 gives 24 and period 214, while
    // octave 1, semitone 12 gives the same 428 as octave 2, semitone 0.
    const int i = (octave - 1) * 12 + semitone;
    if (i < 0 || i >= int(kPeriods.size())) throw std::out_of_range("note outside octaves 1-3");
    return kPeriods[std::size_t(i)];
}

std::vector<std::uint8_t> encode(const Module& m) {
    if (m.samples.size() > 31) throw std::invalid_argument("more than 31 samples");
    if (m.orders.empty() || m.orders.size() > 128) throw std::invalid_argument("1 to 128 order positions");
    if (m.patterns.size() > 64) throw std::invalid_argument("more than 64 patterns");
    std::vector<std::uint8_t> out;
    putName(out, m.title, 20);
    for (std::size_t s = 0; s < 31; ++s) {
        Sample empty;
        const Sample& smp = s < m.samples.size() ? m.samples[s] : empty;
        // Lengths are stored in 16-bit words, so they must be even, and 131070 / 2 = 65535 is the
        // largest that fits.
        if (smp.data.size() % 2 || smp.data.size() > 131070) throw std::invalid_argument("sample length");
        putName(out, smp.name, 22);
        putWordBE(out, smp.data.size() / 2);
        out.push_back(0);  // finetune
        out.push_back(std::min<std::uint8_t>(smp.volume, 64));
        // A start of 0 and a length of one word is the format's way of saying "no loop".
        if (smp.loopLength >= 2) {
            putWordBE(out, smp.loopStart / 2);
            putWordBE(out, smp.loopLength / 2);
        } else {
            putWordBE(out, 0);
            putWordBE(out, 1);
        }
    }
    out.push_back(std::uint8_t(m.orders.size()));
    out.push_back(127);
    for (std::size_t i = 0; i < 128; ++i) out.push_back(i < m.orders.size() ? m.orders[i] : 0);
    for (char c : std::string("M.K.")) out.push_back(std::uint8_t(c));
    std::uint8_t highest = 0;
    for (auto o : m.orders) highest = std::max(highest, o);
    // An empty pattern list is caught here as well, since 0 >= 0.
    if (highest >= m.patterns.size()) throw std::invalid_argument("an order names a missing pattern");
    for (const auto& p : m.patterns) {
        for (const auto& row : p.rows) {
            for (const Cell& c : row) {
                // The sample number is split across bytes 0 and 2: period 428 (1ACh), sample 5,
                // effect Ch, parameter 40 become 01 AC 5C 28.
                out.push_back(std::uint8_t((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)));
                out.push_back(std::uint8_t(c.period));
                out.push_back(std::uint8_t(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
                out.push_back(c.param);
            }
        }
    }
    for (const auto& s : m.samples)
        for (auto v : s.data) out.push_back(std::uint8_t(v));
    return out;
}

}  // namespace song
