// The contact sheet: at 0 s, 2 s, 4 s, ... the frame on screen then, six tiles
// a row. A frame that ends exactly at a sampling time was on screen before it:
// the tile shows the frame that begins there. The sheet is read back as PNG.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/outputs/contact_sheet.h"

namespace {

namespace fs = std::filesystem;
using host::ContactSheet;

constexpr int kW = 32, kH = 24;  // 4:3: the frame fills its tile

// Frame k of a run of frames half a second long: on screen from k / 2 s to
// (k + 1) / 2 s, all of it grey 5 + 10 k.
std::uint8_t greyOf(int k) { return std::uint8_t(5 + 10 * k); }

struct Sheet {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    std::uint8_t at(int x, int y) const { return rgb[(std::size_t(y) * width + x) * 3]; }
};

Sheet readPng(const std::string& path) {
    Sheet s;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return s;
    image.format = PNG_FORMAT_RGB;
    s.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, s.rgb.data(), 0, nullptr)) return {};
    s.width = int(image.width);
    s.height = int(image.height);
    return s;
}

struct Case {
    const char* what;
    int frames;               // offered, the last ending at frames / 2 s
    std::vector<int> tiles;   // the frame in each tile, in order
    int width, height;        // of the sheet: columns and rows of tiles of 192 x 156, gaps of 4
};

TEST(ContactSheet, TakesTheFrameOnScreenAtEachTwoSecondsSixTilesARow) {
    const Case cases[] = {
        // Frames end at 2 s, 4 s, ...: the tiles show those that begin there.
        {"one tile", 1, {0}, 4 + 192 + 4, 4 + 156 + 4},
        {"a frame ending on the sampling time", 4, {0}, 4 + 192 + 4, 4 + 156 + 4},
        {"the frame beginning on it", 5, {0, 4}, 4 + 2 * 196, 4 + 156 + 4},
        {"a row exactly full", 21, {0, 4, 8, 12, 16, 20}, 4 + 6 * 196, 4 + 156 + 4},
        {"one more: a second row", 25, {0, 4, 8, 12, 16, 20, 24}, 4 + 6 * 196, 4 + 2 * 160},
    };
    char templ[] = "/tmp/contact-sheet-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const fs::path dir = templ;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContactSheet sheet;
        std::vector<std::uint8_t> rgb(kW * kH * 3), rows(kH, 1);
        for (int k = 0; k < c.frames; ++k) {
            std::fill(rgb.begin(), rgb.end(), greyOf(k));
            pc::Frame f;
            f.number = std::uint64_t(k);
            f.end = (k + 1) * pc::kSecond / 2;
            f.width = kW;
            f.height = kH;
            f.rgb = rgb.data();
            f.rowsChanged = rows.data();
            sheet.offer(f);
        }
        EXPECT_EQ(sheet.cells(), c.tiles.size());
        const std::string file = (dir / "sheet.png").string();
        std::string error;
        ASSERT_TRUE(sheet.save(file, error)) << error;
        const Sheet s = readPng(file);
        ASSERT_EQ(s.width, c.width);
        ASSERT_EQ(s.height, c.height);
        for (std::size_t i = 0; i < c.tiles.size(); ++i) {
            // Tile i: columns 4 + 196 (i mod 6) on, rows 4 + 160 (i div 6) on; its middle.
            const int x = 4 + 196 * int(i % 6) + 96, y = 4 + 160 * int(i / 6) + 72;
            EXPECT_EQ(int(s.at(x, y)), int(greyOf(c.tiles[i]))) << "tile " << i;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
