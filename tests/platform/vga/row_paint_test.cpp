// Each path of the 256-colour row painter against the DAC look-up written out
// pixel by pixel: every index, the pixel mask, and rows of every length up to
// past the widest steps, with guard bytes around the row.
#include <gtest/gtest.h>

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

// Paints `index` and checks every pixel and the guard bytes on both sides.
void expectRow(const pc::RowPaint256& paint, const std::vector<std::uint32_t>& palette, std::uint8_t mask,
               const std::vector<std::uint8_t>& index, const char* path) {
    const int n = int(index.size());
    std::vector<std::uint8_t> buf(std::size_t(3 * n + 2 * kGuard), kGuardByte);
    paint.paint(index.data(), n, buf.data() + kGuard);
    for (int i = 0; i < kGuard; ++i) {
        ASSERT_EQ(buf[std::size_t(i)], kGuardByte) << path << " n=" << n << " before the row at " << i;
        ASSERT_EQ(buf[std::size_t(kGuard + 3 * n + i)], kGuardByte) << path << " n=" << n << " after the row at " << i;
    }
    for (int i = 0; i < n; ++i) {
        const std::uint32_t c = palette[std::size_t(index[std::size_t(i)] & mask)];
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(buf[std::size_t(kGuard + 3 * i + k)], std::uint8_t(c >> (8 * k)))
                << path << " n=" << n << " pixel " << i << " component " << k;
    }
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
            expectRow(paint, palette, 0xFF, index, c.name);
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
        expectRow(paint, palette, 0xFF, index, c.name);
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
            expectRow(paint, palette, mask, index, c.name);
        }
    }
}

// A path the processor lacks falls back to one it has.
TEST(RowPaint, BestIsAvailable) {
    EXPECT_TRUE(pc::RowPaint256::available(pc::RowPaint256::best()));
    EXPECT_TRUE(pc::RowPaint256::available(Path::Portable));
}

}  // namespace
