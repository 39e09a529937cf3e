// REP STOSW into the card's memory as one run: the word's low byte at the even
// byte of each word, its high byte at the odd one, wherever the run starts.
// In chain-4 (mode 13h) the byte at address a is plane a & 3 at offset a & ~3;
// unchained with all planes enabled it is every plane at offset a.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/platform/rig.h"

namespace {

using pctest::Rig;

constexpr std::uint8_t kBefore = 0x77;  // every plane byte before the run

struct WordFill {
    bool tweaked;  // unchained 360x480, else chain-4 mode 13h
    bool rendering;
    std::uint16_t off;
    std::uint16_t word;
    std::uint32_t count;  // words
};

std::string describe(const WordFill& c) {
    return std::string(c.tweaked ? "unchained" : "mode 13h") + (c.rendering ? ", frames drawn" : "") + ", " +
           std::to_string(c.count) + " words of " + std::to_string(c.word) + " from A000:" + std::to_string(c.off);
}

// The byte a plane holds at `offset` after the fill, by the rule above.
std::uint8_t expectedByte(const WordFill& c, int plane, std::uint32_t offset) {
    if (!c.tweaked && offset % 4 != 0) return kBefore;  // no address reaches it
    const std::uint32_t address = c.tweaked ? offset : offset + std::uint32_t(plane);
    const std::uint32_t first = c.off, end = c.off + 2 * c.count;
    if (address < first || address >= end) return kBefore;
    return (address - first) % 2 == 0 ? std::uint8_t(c.word) : std::uint8_t(c.word >> 8);
}

// Puts the card in the mode, its memory at kBefore, and the clock just past a
// frame's end: no event falls inside any of these runs, and with frames drawn
// the raster is in the vertical retrace, with no line to draw during the run.
void prepare(Rig& rig, const WordFill& c) {
    if (c.rendering) rig.render();
    if (c.tweaked) {
        rig.setTweaked();
    } else {
        rig.setMode(0x13);
    }
    rig.toRetraceStart();
    rig.m.spend(pc::kMicrosecond);
    for (int p = 0; p < 4; ++p) rig.vga.fillPlane(p, kBefore);
}

TEST(WordFill, StoresBothBytesOfTheWordInTurn) {
    const WordFill cases[] = {
        // Chain-4: each start alignment, counts ending at each alignment.
        {false, false, 0, 0x5A3C, 1},
        {false, false, 1, 0x5A3C, 1},
        {false, false, 2, 0x5A3C, 3},
        {false, false, 3, 0x5A3C, 2},
        {false, false, 1, 0x5A3C, 5},
        {false, false, 0, 0x12F0, 7000},
        {false, false, 1, 0x12F0, 7000},
        {false, false, 6401, 0xA55A, 999},
        {false, true, 321, 0x0180, 4001},
        {false, true, 0, 0x0180, 4001},
        // Unchained: every plane gets each byte.
        {true, false, 0, 0x5A3C, 1},
        {true, false, 1, 0x5A3C, 3},
        {true, false, 91, 0x12F0, 5003},
        {true, true, 9450, 0xFE01, 2000},
    };
    for (const WordFill& c : cases) {
        Rig rig;
        prepare(rig, c);
        const pc::Ticks start = rig.m.now();
        const pc::Ticks end = start + pc::Ticks(c.count) * rig.m.cost().memory;
        ASSERT_GT(rig.m.nextEventTime(), end) << describe(c) << ": an event falls inside the run";
        if (c.rendering) {
            ASSERT_GT(rig.vga.nextLineStart(0), end) << describe(c) << ": a line to draw inside the run";
        }
        const std::uint64_t changeBefore = rig.vga.lastChange().n;

        rig.m.fillRun16(pc::FarPtr{0xA000, c.off}, c.word, c.count);

        EXPECT_EQ(rig.m.now(), end) << describe(c) << ": one memory access a word";
        // Every byte of the run differs from kBefore: one change each.
        EXPECT_EQ(rig.vga.lastChange().n - changeBefore, 2 * c.count) << describe(c);
        int wrong = 0;
        for (int p = 0; p < 4; ++p) {
            for (std::uint32_t o = 0; o < 0x10000; ++o) {
                const std::uint8_t want = expectedByte(c, p, o), got = rig.vga.planeByte(p, std::uint16_t(o));
                if (got != want && ++wrong <= 4)
                    ADD_FAILURE() << describe(c) << ": plane " << p << " offset " << o << " holds " << int(got)
                                  << ", not " << int(want);
            }
        }
        EXPECT_EQ(wrong, 0) << describe(c);
    }
}

// The same bytes, typed in, for two short runs in mode 13h: from A000:0001,
// three words of 5A3Ch put 3C 5A 3C 5A 3C 5A at addresses 1 to 6.
TEST(WordFill, FromAnOddAddressInModeThirteen) {
    Rig rig;
    const WordFill c{false, false, 1, 0x5A3C, 3};
    prepare(rig, c);
    rig.m.fillRun16(pc::FarPtr{0xA000, 1}, 0x5A3C, 3);
    // Address:           0     1     2     3     4     5     6     7
    // plane/offset:     0/0   1/0   2/0   3/0   0/4   1/4   2/4   3/4
    const std::uint8_t want[8] = {0x77, 0x3C, 0x5A, 0x3C, 0x5A, 0x3C, 0x5A, 0x77};
    for (int a = 0; a < 8; ++a)
        EXPECT_EQ(int(rig.vga.planeByte(a & 3, std::uint16_t(a & ~3))), int(want[a])) << "address " << a;
    // Read back through the window, as a program would.
    for (int a = 0; a < 8; ++a) EXPECT_EQ(int(rig.peek(std::uint16_t(a))), int(want[a])) << "address " << a;
}

}  // namespace
