// Each vector unit's path of the chain-4 fills (AVX-512, AVX2, portable)
// leaves what the same bytes stored one at a time leave: the memory, each
// block's change number (the number of its last changed byte) and the last
// change, over memory where some bytes hold the fill's already.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/store_window.h"

namespace {

using pc::ChangeNumber;
using pc::StorePath;
using pc::StoreSpan;
using pc::StoreWindow;

constexpr std::uint32_t kWindow = 0xA0000;
constexpr std::uint32_t kOffsets = 0x10000;
constexpr std::uint32_t kBlocks = kOffsets >> pc::vram::kBlockShift;
constexpr pc::Ticks kNow = 100;

// The card's memory, its change numbers and an open chain-4 window on them.
struct Card {
    std::vector<std::uint32_t> memory = std::vector<std::uint32_t>(kOffsets);
    std::vector<ChangeNumber> blocks = std::vector<ChangeNumber>(kBlocks);
    ChangeNumber last{1000};
    pc::Ticks until = pc::kNever;
    StoreWindow window;

    // Every byte `a` (the fill's), or one in 40 `b`: most blocks hold the
    // fill already, some differ in a byte or two, anywhere (the planes no
    // chain-4 address reaches included); block k numbered k.
    Card(std::uint8_t a, std::uint8_t b) {
        std::uint32_t x = 12345;
        for (std::uint32_t& cell : memory) {
            for (int k = 0; k < 4; ++k) {
                x = x * 1103515245u + 12345u;
                cell |= std::uint32_t((x >> 16) % 40 != 0 ? a : b) << (8 * k);
            }
        }
        for (std::uint32_t k = 0; k < kBlocks; ++k) blocks[k] = ChangeNumber{k};
        window.open(true, 0xFFFFFFFFu, memory.data(), blocks.data(), &last, &until);
    }
    Card(const Card& other) : memory(other.memory), blocks(other.blocks), last(other.last) {
        window.open(true, 0xFFFFFFFFu, memory.data(), blocks.data(), &last, &until);
    }

    // The bytes one at a time: byte i of the run is byte (i & 3) of `pattern`
    // turned to the address's parity (as the fills take it). Gives how many
    // changed.
    std::uint32_t storeOneByOne(std::uint32_t a, std::uint32_t count, std::uint32_t pattern) {
        std::uint32_t changed = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto v = std::uint8_t(pattern >> (8 * (i & 3)));
            changed += window.store(kWindow + a + i, v, kNow) == StoreWindow::Store::Changed;
        }
        return changed;
    }
};

void expectSame(const Card& got, const Card& want, const std::string& what) {
    EXPECT_EQ(got.last, want.last) << what;
    EXPECT_TRUE(got.memory == want.memory) << what;
    std::uint32_t wrong = 0;
    for (std::uint32_t k = 0; k < kBlocks; ++k) wrong += got.blocks[k] != want.blocks[k];
    EXPECT_EQ(wrong, 0u) << what << ": blocks whose number differs";
}

std::vector<StorePath> paths() {
    std::vector<StorePath> out;
    for (StorePath p : {StorePath::Portable, StorePath::Avx2, StorePath::Avx512})
        if (StoreWindow::available(p)) out.push_back(p);
    return out;
}

std::string name(StorePath p) {
    return p == StorePath::Avx512 ? "AVX-512" : p == StorePath::Avx2 ? "AVX2" : "portable";
}

// Restores the path picked at start-up.
struct PathGuard {
    StorePath was = StoreWindow::path();
    ~PathGuard() { StoreWindow::usePath(was); }
};

TEST(StorePaths, TheWidestAvailableIsPickedAtStartUp) {
    const StorePath want = StoreWindow::available(StorePath::Avx512) ? StorePath::Avx512
                           : StoreWindow::available(StorePath::Avx2) ? StorePath::Avx2
                                                                     : StorePath::Portable;
    EXPECT_EQ(StoreWindow::path(), want);
    EXPECT_TRUE(StoreWindow::available(StorePath::Portable));
}

TEST(StorePaths, ALongFillStoresWhatSingleStoresDo) {
    struct Fill {
        std::uint32_t a, count, pattern;
    };
    // Whole blocks in groups of four and fewer, starts and ends at every
    // alignment, a word's two bytes in turn, the window's last block.
    const Fill fills[] = {
        {0, 64, 0x5A5A5A5Au},        {0, 256, 0x33333333u},     {16, 1024, 0x33333333u},
        {38400, 25600, 0x33333333u}, {38401, 25599, 0x33333333u}, {3, 397, 0x33333333u},
        {130, 999, 0x5A335A33u},     {131, 998, 0x335A335Au},    {0x10000 - 700, 700, 0x33333333u},
        {0x10000 - 129, 129, 0x33333333u}, {5, 0x10000 - 5, 0x33333333u},
    };
    PathGuard guard;
    for (StorePath path : paths()) {
        StoreWindow::usePath(path);
        ASSERT_EQ(StoreWindow::path(), path);
        for (const Fill& f : fills) {
            const std::string what = name(path) + ": " + std::to_string(f.count) + " bytes from " + std::to_string(f.a);
            Card got(0x33, 0x5A), want(got);
            const std::uint32_t expected = want.storeOneByOne(f.a, f.count, f.pattern);
            EXPECT_GT(expected, 0u) << what;
            EXPECT_EQ(got.window.fillRun(kWindow + f.a, f.count, f.pattern), expected) << what;
            expectSame(got, want, what);
            // Again: nothing left to change.
            EXPECT_EQ(got.window.fillRun(kWindow + f.a, f.count, f.pattern), 0u) << what << ", again";
            expectSame(got, want, what + ", again");
        }
    }
}

TEST(StorePaths, ATableOfSpansStoresWhatSingleStoresDo) {
    // Spans of 1 to 20 bytes (over 16 goes the long way) at every place in a
    // block, across blocks, some over others, some in the window's last
    // block; then spans from a base near the end, which wrap at 64 KiB.
    std::vector<StoreSpan> spans;
    for (std::uint16_t i = 0; i < 300; ++i)
        spans.push_back(StoreSpan{std::uint16_t(37 * i + 320 * (i % 7)), std::uint16_t(1 + i % 20)});
    spans.push_back(StoreSpan{std::uint16_t(0xFFF0 - 100), 16});  // the last block, whole
    spans.push_back(StoreSpan{std::uint16_t(0xFFF7 - 100), 9});   // to the segment's last byte
    // A shape's rows across the segment's end: the third crosses it.
    const std::vector<StoreSpan> across = {{0, 16}, {8, 4}, {12, 5}, {20, 1}};
    struct Table {
        const std::vector<StoreSpan>& spans;
        std::uint16_t base;
        std::uint8_t v;
        std::uint64_t budget;  // accesses
        std::size_t done;      // spans stored
    };
    std::uint64_t all = 0;
    for (const StoreSpan& s : spans) all += s.length;
    const Table tables[] = {
        {spans, 100, 0x33, all, spans.size()},
        {spans, 100, 0x5A, all, spans.size()},
        {spans, 99, 0x33, all - 1, spans.size() - 1},  // the budget ends before the last span
        {spans, 100, 0x33, 1 + 2 + 3, 3},              // ... after the third
        {across, 0xFFF0, 0x5A, 100, 2},
    };
    PathGuard guard;
    for (StorePath path : paths()) {
        StoreWindow::usePath(path);
        for (const Table& t : tables) {
            const std::string what = name(path) + ": spans from " + std::to_string(t.base) + " of " + std::to_string(t.v) +
                                     ", budget " + std::to_string(t.budget);
            Card got(0x33, 0x5A), want(got);
            std::uint32_t expected = 0;
            std::uint64_t accesses = 0;
            for (std::size_t k = 0; k < t.done; ++k) {
                const std::uint32_t a = std::uint16_t(t.base + t.spans[k].offset);
                ASSERT_LE(a + t.spans[k].length, kOffsets) << what;
                expected += want.storeOneByOne(a, t.spans[k].length, t.v * 0x01010101u);
                accesses += t.spans[k].length;
            }
            std::uint64_t gotAccesses = 0;
            std::uint32_t changed = 0;
            const StoreSpan* stop = got.window.fillChain4Spans(t.base, t.spans.data(), t.spans.data() + t.spans.size(),
                                                               t.v * 0x01010101u, t.budget, gotAccesses, changed);
            EXPECT_EQ(stop - t.spans.data(), std::ptrdiff_t(t.done)) << what;
            EXPECT_EQ(gotAccesses, accesses) << what;
            EXPECT_EQ(changed, expected) << what;
            expectSame(got, want, what);
        }
    }
}

}  // namespace
