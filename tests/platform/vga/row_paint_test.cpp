// Each path of the 256-colour row painter against the DAC look-up written out
// pixel by pixel: every index, the pixel mask, and rows of every length up to
// past the widest steps, with guard bytes around the row; and whether the
// painter tells a row that changed from one painted the same again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/vga/row_paint.h"

namespace {

using Path = pc::RowPaint256::Path;

constexpr int kGuard = 80;
constexpr std::uint8_t kGuardByte = 0xA5;

std::vector<std::uint32_t> randomPalette(std::mt19937& rng) {
    std::vector<std::uint32_t> p(256);
    for (auto& e : p) e = rng() & 0x00FFFFFFu;
    return p;
}

// Paints `index` over `row` (3 * n bytes, what the row held before) and checks
// every pixel, the guard bytes on both sides, and whether the painter saw a
// change exactly when a byte changed.
void expectRow(const pc::RowPaint256& paint, const std::vector<std::uint32_t>& palette, std::uint8_t mask,
               const std::vector<std::uint8_t>& index, const std::vector<std::uint8_t>& row, const char* path) {
    const int n = int(index.size());
    std::vector<std::uint8_t> buf(std::size_t(3 * n + 2 * kGuard), kGuardByte);
    std::copy(row.begin(), row.end(), buf.begin() + kGuard);
    const bool changed = paint.paint(index.data(), n, buf.data() + kGuard);
    for (int i = 0; i < kGuard; ++i) {
        ASSERT_EQ(buf[std::size_t(i)], kGuardByte) << path << " n=" << n << " before the row at " << i;
        ASSERT_EQ(buf[std::size_t(kGuard + 3 * n + i)], kGuardByte) << path << " n=" << n << " after the row at " << i;
    }
    bool differs = false;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t c = palette[std::size_t(index[std::size_t(i)] & mask)];
        for (int k = 0; k < 3; ++k) {
            const std::size_t at = std::size_t(3 * i + k);
            ASSERT_EQ(buf[kGuard + at], std::uint8_t(c >> (8 * k))) << path << " n=" << n << " pixel " << i << " component " << k;
            differs = differs || row[at] != buf[kGuard + at];
        }
    }
    EXPECT_EQ(changed, differs) << path << " n=" << n;
}

// The row as the palette paints it.
std::vector<std::uint8_t> painted(const std::vector<std::uint32_t>& palette, std::uint8_t mask,
                                  const std::vector<std::uint8_t>& index) {
    std::vector<std::uint8_t> row;
    for (const std::uint8_t i : index)
        for (int k = 0; k < 3; ++k) row.push_back(std::uint8_t(palette[std::size_t(i & mask)] >> (8 * k)));
    return row;
}

struct PathCase {
    Path path;
    const char* name;
};
const PathCase kPaths[] = {{Path::Portable, "portable"}, {Path::Avx2, "avx2"}, {Path::Avx512, "avx512"}};

TEST(RowPaint, EveryLengthEveryPath) {
    for (const PathCase& c : kPaths) {
        if (!pc::RowPaint256::available(c.path)) continue;
        std::mt19937 rng(7);
        const std::vector<std::uint32_t> palette = randomPalette(rng);
        pc::RowPaint256 paint(c.path);
        paint.setPalette(palette.data(), 0xFF);
        for (int n = 0; n <= 400; ++n) {
            std::vector<std::uint8_t> index(static_cast<std::size_t>(n));
            for (auto& b : index) b = std::uint8_t(rng());
            // Over other pixels; over the same ones; over the same but one byte, at each place.
            std::vector<std::uint8_t> before(std::size_t(3 * n));
            for (auto& b : before) b = std::uint8_t(rng());
            expectRow(paint, palette, 0xFF, index, before, c.name);
            const std::vector<std::uint8_t> same = painted(palette, 0xFF, index);
            expectRow(paint, palette, 0xFF, index, same, c.name);
            for (std::size_t at = 0; at < same.size(); at += (n < 80 ? 1 : 37)) {
                std::vector<std::uint8_t> one = same;
                one[at] ^= 0x10;
                expectRow(paint, palette, 0xFF, index, one, c.name);
            }
        }
    }
}

TEST(RowPaint, EveryIndexEveryPath) {
    for (const PathCase& c : kPaths) {
        if (!pc::RowPaint256::available(c.path)) continue;
        std::mt19937 rng(11);
        const std::vector<std::uint32_t> palette = randomPalette(rng);
        pc::RowPaint256 paint(c.path);
        paint.setPalette(palette.data(), 0xFF);
        std::vector<std::uint8_t> index(512);
        for (std::size_t i = 0; i < index.size(); ++i) index[i] = std::uint8_t(i * 7 + (i >> 8));
        expectRow(paint, palette, 0xFF, index, std::vector<std::uint8_t>(index.size() * 3, 0), c.name);
    }
}

// The pixel mask applies to the index before the look-up; a new palette
// replaces the old one whole.
TEST(RowPaint, PixelMaskAndNewPalette) {
    for (const PathCase& c : kPaths) {
        if (!pc::RowPaint256::available(c.path)) continue;
        std::mt19937 rng(13);
        pc::RowPaint256 paint(c.path);
        for (const std::uint8_t mask : {std::uint8_t(0x0F), std::uint8_t(0xF0), std::uint8_t(0x00), std::uint8_t(0x7F),
                                        std::uint8_t(0xFF)}) {
            const std::vector<std::uint32_t> palette = randomPalette(rng);
            paint.setPalette(palette.data(), mask);
            std::vector<std::uint8_t> index(360);
            for (auto& b : index) b = std::uint8_t(rng());
            expectRow(paint, palette, mask, index, std::vector<std::uint8_t>(index.size() * 3, 0), c.name);
            expectRow(paint, palette, mask, index, painted(palette, mask, index), c.name);
        }
    }
}

// A path the processor lacks falls back to one it has.
TEST(RowPaint, BestIsAvailable) {
    EXPECT_TRUE(pc::RowPaint256::available(pc::RowPaint256::best()));
    EXPECT_TRUE(pc::RowPaint256::available(Path::Portable));
}

}  // namespace
