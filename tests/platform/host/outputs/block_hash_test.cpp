// The hash kept a block at a time against libxxhash's XXH3_64bits of the
// whole buffer: every path, lengths around the block and stripe edges, changes
// anywhere; and the frame hasher over frames as the card hands them out.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#ifndef XXH_INLINE_ALL
#define XXH_INLINE_ALL
#endif
#include <xxhash.h>

#include "platform/host/outputs/block_hash.h"
#include "platform/host/outputs/frame_hash.h"

namespace {

using Path = host::BlockHash::Path;

struct PathCase {
    Path path;
    const char* name;
};
const PathCase kPaths[] = {{Path::Portable, "portable"}, {Path::Avx2, "avx2"}, {Path::Avx512, "avx512"}};

std::vector<std::uint8_t> noise(std::size_t n, std::mt19937& rng) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = std::uint8_t(rng());
    return v;
}

TEST(BlockHash, WholeBuffersAsXxh3) {
    const std::size_t lengths[] = {241, 255, 256, 257, 1023, 1024, 1025, 1087, 1088, 1089, 2047, 2048, 2049,
                                   3000, 192000, 518400, 777600};
    for (const PathCase& c : kPaths) {
        if (!host::BlockHash::available(c.path)) continue;
        std::mt19937 rng(3);
        for (const std::size_t n : lengths) {
            const std::vector<std::uint8_t> data = noise(n, rng);
            host::BlockHash h(c.path);
            h.reset(n);
            EXPECT_EQ(h.hash(data.data()), XXH3_64bits(data.data(), n)) << c.name << " length " << n;
            // Asked again with nothing changed: the same.
            EXPECT_EQ(h.hash(data.data()), XXH3_64bits(data.data(), n)) << c.name << " length " << n;
        }
    }
}

// Bytes change in one place or several (in the first block, across a block's
// edge, in the tail, in the last 64 bytes); only those ranges are told.
TEST(BlockHash, ChangesAnywhere) {
    struct Change {
        std::size_t first, end;
    };
    const std::size_t n = 360 * 480 * 3;
    const std::vector<std::vector<Change>> cases = {
        {{0, 1}},
        {{1023, 1025}},
        {{5000, 6080}, {100000, 101080}},
        {{n - 1, n}},
        {{n - 64, n - 63}},
        {{n - 700, n - 600}},
        {{0, n}},
        {{1080 * 10, 1080 * 11}, {1080 * 12, 1080 * 13}, {1080 * 400, 1080 * 480}},
    };
    for (const PathCase& c : kPaths) {
        if (!host::BlockHash::available(c.path)) continue;
        std::mt19937 rng(5);
        std::vector<std::uint8_t> data = noise(n, rng);
        host::BlockHash h(c.path);
        h.reset(n);
        for (std::size_t k = 0; k < cases.size(); ++k) {
            for (const Change& ch : cases[k]) {
                for (std::size_t i = ch.first; i < ch.end; ++i) data[i] = std::uint8_t(data[i] + 1 + rng() % 255);
                h.changed(ch.first, ch.end);
            }
            EXPECT_EQ(h.hash(data.data()), XXH3_64bits(data.data(), n)) << c.name << " case " << k;
        }
    }
}

// The frame hasher over a run of frames of one picture buffer: rows marked
// changed are the rows that differ; a frame not following the one before
// (a number skipped, another size) is hashed whole.
TEST(FrameHasher, FramesInTurnAsWholeHashes) {
    const int w = 360, h = 480;
    std::mt19937 rng(9);
    std::vector<std::uint8_t> rgb = noise(std::size_t(w) * h * 3, rng);
    std::vector<std::uint8_t> rows(h, 0);
    host::FrameHasher hasher;
    pc::Frame f;
    f.width = w;
    f.height = h;
    f.rgb = rgb.data();
    f.rowsChanged = rows.data();
    std::uint64_t number = 0;
    for (int k = 0; k < 40; ++k) {
        std::fill(rows.begin(), rows.end(), 0);
        const int changes = int(rng() % 6);
        for (int c = 0; c < changes; ++c) {
            const int r = int(rng() % h);
            rows[std::size_t(r)] = 1;
            rgb[std::size_t(r) * w * 3 + rng() % (w * 3)] ^= std::uint8_t(1 + rng() % 255);
        }
        f.changed = changes > 0;
        number += (k % 13 == 12) ? 2 : 1;  // now and then a frame not seen
        f.number = number;
        if (k % 13 == 12) {
            // Unseen frames changed rows the next one does not mark.
            rgb[rng() % rgb.size()] ^= 0x5A;
        }
        EXPECT_EQ(hasher(f), XXH3_64bits(rgb.data(), rgb.size())) << "frame " << k;
    }
}

}  // namespace
