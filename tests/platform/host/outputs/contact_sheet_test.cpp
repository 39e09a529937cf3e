// The contact sheet: a tile for each scene, then at 0 s, 2 s, 4 s, ... the
// frame on screen then where the picture moved on; six tiles a row. A frame
// that ends exactly at a sampling time was on screen before it: the tile
// shows the frame that begins there. The sheets are read back as PNG.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/outputs/contact_sheet.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using host::ContactSheet;

constexpr int kW = 32, kH = 24;  // 4:3: the frame fills its tile

// Frame k of a run of frames half a second long: on screen from k / 2 s to
// (k + 1) / 2 s, grey 60 with a block of grey 250 - 8 k in the middle. The
// block is too small to make a new scene, and the first frame is the
// brightest: the one scene's tile is frame 0, the others are at even times.
std::uint8_t greyOf(int k) { return std::uint8_t(250 - 8 * k); }
void paint(std::vector<std::uint8_t>& rgb, int k) {
    std::fill(rgb.begin(), rgb.end(), std::uint8_t(60));
    for (int y = kH / 2 - 2; y < kH / 2 + 2; ++y)
        for (int x = kW / 2 - 2; x < kW / 2 + 2; ++x)
            for (int c = 0; c < 3; ++c) rgb[(std::size_t(y) * kW + std::size_t(x)) * 3 + std::size_t(c)] = greyOf(k);
}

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
    const testsupport::ScratchFolder scratch("contact-sheet-test");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path dir = scratch.path;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContactSheet sheet;
        std::vector<std::uint8_t> rgb(kW * kH * 3), rows(kH, 1);
        for (int k = 0; k < c.frames; ++k) {
            paint(rgb, k);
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
}


// A run of frames at 70 Hz: `picture(t, rgb)` paints the frame of w x h that
// ends at virtual time t; the screen at the end is `end` (black when empty).
struct Screen {
    int w = 320, h = 200;
    std::vector<std::uint8_t> rgb;
    pc::Frame frame(std::uint64_t n, pc::Ticks end, bool changed) {
        pc::Frame f;
        f.number = n;
        f.end = end;
        f.width = w;
        f.height = h;
        f.rgb = rgb.data();
        f.changed = changed;
        return f;
    }
};

using Painter = std::function<void(pc::Ticks t, Screen& run)>;

std::vector<ContactSheet::Tile> sheetOf(double seconds, const Painter& paint, bool textEnd = false) {
    ContactSheet sheet;
    Screen run;
    std::vector<std::uint8_t> before;
    const pc::Ticks frame = pc::kSecond / 70;
    std::uint64_t n = 0;
    for (pc::Ticks t = frame; t <= pc::Ticks(seconds * double(pc::kSecond)); t += frame, ++n) {
        paint(t, run);
        const bool changed = run.rgb != before;
        sheet.offer(run.frame(n, t, changed || n == 0));
        before = run.rgb;
    }
    sheet.take(run.rgb.data(), run.w, run.h, pc::Ticks(seconds * double(pc::kSecond)), textEnd);
    return sheet.tiles();
}

void fill(Screen& run, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    run.rgb.assign(std::size_t(run.w) * run.h * 3, 0);
    for (std::size_t i = 0; i < run.rgb.size(); i += 3) {
        run.rgb[i] = r;
        run.rgb[i + 1] = g;
        run.rgb[i + 2] = b;
    }
}

// The tile's colour at its centre.
std::uint32_t centre(const ContactSheet::Tile& t) {
    const std::uint8_t* p = t.rgb.data() + (std::size_t(ContactSheet::kCellH / 2) * ContactSheet::kCellW +
                                            ContactSheet::kCellW / 2) * 3;
    return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

std::size_t countColour(const std::vector<ContactSheet::Tile>& tiles, std::uint32_t c) {
    return std::size_t(std::count_if(tiles.begin(), tiles.end(), [&](const auto& t) { return !t.end && centre(t) == c; }));
}

// Blue for 5 s with a white flash of two frames at 5 s, red until 15 s, then
// another mode in grey: each scene has its tile, once, and the pictures that
// stay the same are not repeated at even times; the end comes last, labelled.
TEST(ContactSheet, EachSceneHasOneTileAndTheEndIsLabelled) {
    const auto tiles = sheetOf(20, [](pc::Ticks t, Screen& run) {
        const double s = double(t) / double(pc::kSecond);
        if (s >= 15) {
            run.w = 720;
            run.h = 400;
            fill(run, 128, 128, 128);
        } else if (s >= 5 && s < 5 + 2.0 / 70) {
            fill(run, 255, 255, 255);
        } else {
            fill(run, s < 5 ? 0 : 200, 0, s < 5 ? 200 : 0);
        }
    });
    ASSERT_FALSE(tiles.empty());
    EXPECT_EQ(countColour(tiles, 0x0000C8), 1u) << "blue";
    EXPECT_EQ(countColour(tiles, 0xFFFFFF), 1u) << "the flash";
    EXPECT_EQ(countColour(tiles, 0xC80000), 1u) << "red";
    EXPECT_EQ(countColour(tiles, 0x808080), 1u) << "the other mode";
    EXPECT_EQ(tiles.size(), 5u);
    EXPECT_TRUE(tiles.back().end);
    EXPECT_EQ(tiles.back().label, "20.0 s: the end");
    for (std::size_t i = 1; i < tiles.size(); ++i) EXPECT_LE(tiles[i - 1].at, tiles[i].at);
}

// A scene's tile is its frame with the most on screen: a fade in from black
// over 3.3 s is shown faded in, at 3.3 s, not at its first dim frame; black
// frames have no tile.
TEST(ContactSheet, AFadeInIsShownAtItsBrightest) {
    const auto tiles = sheetOf(6, [](pc::Ticks t, Screen& run) {
        const double s = double(t) / double(pc::kSecond);
        const auto v = std::uint8_t(std::min(1.0, s / 3.3) * 240);
        fill(run, v, v, 0);
    });
    ASSERT_GE(tiles.size(), 2u);
    EXPECT_EQ(countColour(tiles, 0xF0F000), 1u);
    for (const auto& t : tiles) {
        if (centre(t) == 0xF0F000 && !t.end) {
            EXPECT_EQ(t.label, "3.3 s");
        }
        EXPECT_GT(centre(t), 0x101000u) << t.label << " is black";
    }
}

// A picture that moves on a little at a time has no new scene: its tiles are
// at even times, every 2 s; an empty screen at the end says what it is.
TEST(ContactSheet, SlowChangesAreShownAtEvenTimes) {
    const auto tiles = sheetOf(
        12,
        [](pc::Ticks t, Screen& run) {
            const double s = double(t) / double(pc::kSecond);
            fill(run, 0, 0, 0);
            if (s < 11.5) {
                const int x0 = int(s * 20);  // a square crossing the screen
                for (int y = 90; y < 110; ++y)
                    for (int x = x0; x < x0 + 20; ++x) run.rgb[(std::size_t(y) * run.w + std::size_t(x)) * 3] = 255;
            }
        },
        true);
    std::vector<std::string> labels;
    for (const auto& t : tiles) labels.push_back(t.label);
    const std::vector<std::string> expected{"0.0 s", "2.0 s", "4.0 s", "6.0 s", "8.0 s", "10.0 s", "12.0 s: the end"};
    // The first tile is the scene's own (the square at its brightest, any time).
    ASSERT_EQ(labels.size(), expected.size()) << testing::PrintToString(labels);
    for (std::size_t i = 1; i < labels.size(); ++i) EXPECT_EQ(labels[i], expected[i]);
    // The empty text screen at the end carries a caption.
    const auto& end = tiles.back().rgb;
    EXPECT_GT(std::count(end.begin(), end.end(), std::uint8_t(160)), 100);
}

// However many scenes, the sheet keeps to its size: a new picture every frame.
TEST(ContactSheet, ManyScenesKeepToTheSheetsSize) {
    const auto tiles = sheetOf(10, [](pc::Ticks t, Screen& run) {
        const auto n = std::uint32_t(t / (pc::kSecond / 70));
        fill(run, std::uint8_t(n * 97), std::uint8_t(n * 57 + 100), std::uint8_t(n * 31));
    });
    EXPECT_EQ(tiles.size(), ContactSheet::kMaxTiles);
    EXPECT_TRUE(tiles.back().end);
}

}  // namespace
