// The PCX writer: the header, the run-length code line by line, the palette,
// and a round trip through a decoder of the test's own (and through netpbm's
// pcxtoppm where it is installed).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

#include "tools/pcx/pcx.h"

namespace {

// Reads a 16-bit field low byte first, as PCX stores its words.
int word(const std::vector<std::uint8_t>& f, std::size_t at) { return f[at] | (f[at + 1] << 8); }

// A decoded file. ok turns true only after the last check, so a failed decode may leave the other
// fields partly filled.
struct Decoded {
    int width = 0, height = 0, bytesPerLine = 0;
    std::vector<std::uint8_t> lines;  // height × bytesPerLine, padding included
    std::array<std::uint8_t, 768> palette{};
    bool ok = false;
};

// Reads a file the way a PCX reader does: header fields, then each line on its
// own (a run must not cross a line end), then the 0Ch marker and the palette.
Decoded decode(const std::vector<std::uint8_t>& f) {
    Decoded d;
    // 897 bytes is the least that holds header, marker and palette. The check comes first because
    // the field reads and the subtraction for body rely on it.
    if (f.size() < 128 + 769) return d;
    if (f[0] != 0x0A || f[1] != 5 || f[2] != 1 || f[3] != 8 || f[65] != 1) return d;
    d.width = word(f, 8) - word(f, 4) + 1;
    d.height = word(f, 10) - word(f, 6) + 1;
    d.bytesPerLine = word(f, 66);
    std::size_t s = 128;
    const std::size_t body = f.size() - 769;
    for (int y = 0; y < d.height; ++y) {
        int x = 0;
        while (x < d.bytesPerLine) {
            // Codes may not reach into the marker and palette, which begin at body.
            if (s >= body) return d;
            std::uint8_t b = f[s++];
            int count = 1;
            if (b >= 0xC0) {
                // The low six bits are the length: C5h stands for five pixels. C0h would give a
                // run of none, which passes here unnoticed, so NoEmptyRuns has to look at the
                // tokens themselves.
                count = b & 0x3F;
                if (s >= body) return d;
                b = f[s++];
            }
            if (x + count > d.bytesPerLine) return d;  // a run across the line end
            d.lines.insert(d.lines.end(), std::size_t(count), b);
            x += count;
        }
    }
    // The lines must use up the body exactly; a leftover byte is as wrong as a missing one.
    if (s != body || f[body] != 0x0C) return d;
    std::copy(f.begin() + std::ptrdiff_t(body + 1), f.end(), d.palette.begin());
    d.ok = true;
    return d;
}

// Builds a repeatable picture: the seed fixes the pixels, and the palette follows a formula that
// wraps at 256, so byte 36 is 255 and byte 37 is 6.
pcx::Image pattern(int w, int h, unsigned seed) {
    pcx::Image img;
    img.width = w;
    img.height = h;
    std::mt19937 rng(seed);
    img.pixels.resize(std::size_t(w) * std::size_t(h));
    // Stretches of equal pixels of random lengths, so that runs of every length occur.
    std::size_t i = 0;
    while (i < img.pixels.size()) {
        const std::uint8_t v = std::uint8_t(rng());
        std::size_t n = 1 + rng() % 100;
        // Stretches run up to 100 pixels, past the 63 limit of a run, and ignore row ends, so the
        // encoder has to split them at both.
        for (; n > 0 && i < img.pixels.size(); --n) img.pixels[i++] = v;
    }
    for (std::size_t k = 0; k < img.palette.size(); ++k) img.palette[k] = std::uint8_t(k * 7 + 3);
    return img;
}

}  // namespace

TEST(Pcx, HeaderFields) {
    pcx::Image img = pattern(360, 240, 1);
    img.dpi = 96;
    std::vector<std::uint8_t> f;
    std::string error;
    ASSERT_TRUE(pcx::encode(img, f, error)) << error;
    EXPECT_EQ(f[0], 0x0A);  // manufacturer
    EXPECT_EQ(f[1], 5);     // version
    EXPECT_EQ(f[2], 1);     // encoding
    EXPECT_EQ(f[3], 8);     // bits per pixel
    EXPECT_EQ(word(f, 4), 0);
    EXPECT_EQ(word(f, 6), 0);
    // The corner fields are inclusive, so a width of 360 gives Xmax 359.
    EXPECT_EQ(word(f, 8), 359);
    EXPECT_EQ(word(f, 10), 239);
    EXPECT_EQ(word(f, 12), 96);
    EXPECT_EQ(word(f, 14), 96);
    EXPECT_EQ(f[64], 0);  // reserved
    EXPECT_EQ(f[65], 1);  // planes
    EXPECT_EQ(word(f, 66), 360);
    EXPECT_EQ(word(f, 68), 1);  // colour palette
    for (std::size_t i = 74; i < 128; ++i) EXPECT_EQ(f[i], 0) << "filler byte " << i;
    // Marker and palette are found from the end, as the length of the coded lines varies with the
    // picture.
    EXPECT_EQ(f[f.size() - 769], 0x0C);
    EXPECT_TRUE(std::equal(img.palette.begin(), img.palette.end(), f.end() - 768));
}

TEST(Pcx, RoundTripThroughLineDecoder) {
    // Widths 63, 64 and 127 sit at the longest run, just past it and just past its double; 1, 3,
    // 63 and 127 are odd and so need a pad byte.
    for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {3, 5}, {63, 2}, {64, 3}, {127, 4}, {320, 200}, {360, 240}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const pcx::Image img = pattern(w, h, unsigned(w * 1000 + h));
        std::vector<std::uint8_t> f;
        std::string error;
        ASSERT_TRUE(pcx::encode(img, f, error)) << error;
        const Decoded d = decode(f);
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.width, w);
        ASSERT_EQ(d.height, h);
        ASSERT_EQ(d.bytesPerLine % 2, 0);
        // An odd width gains one byte: 3 becomes 4, while 64 stays 64.
        ASSERT_EQ(d.bytesPerLine, w + (w & 1));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(d.lines[std::size_t(y * d.bytesPerLine + x)], img.pixels[std::size_t(y * w + x)]);
            if (w & 1) {
                EXPECT_EQ(d.lines[std::size_t(y * d.bytesPerLine + w)], 0) << "pad byte of line " << y;
            }
        }
        EXPECT_EQ(d.palette, img.palette);
    }
}

TEST(Pcx, LineCodeRunsAndHighBytes) {
    struct Case {
        std::vector<std::uint8_t> line;
        std::vector<std::uint8_t> code;
    };
    // The 200 pixels split into three runs of 63 and one of 11, whose count byte is C0h + 0Bh =
    // CBh; of the 64 pixels the last is left over as a plain byte.
    const std::vector<Case> cases = {
        {{0x05}, {0x05}},
        {{0xBF}, {0xBF}},                   // the highest byte written alone
        {{0xC0}, {0xC1, 0xC0}},             // from C0h up a single pixel is a run of one
        {{0xFF, 0x00}, {0xC1, 0xFF, 0x00}},
        {{7, 7}, {0xC2, 7}},
        {std::vector<std::uint8_t>(63, 9), {0xFF, 9}},
        {std::vector<std::uint8_t>(64, 9), {0xFF, 9, 9}},
        {std::vector<std::uint8_t>(200, 0xE0), {0xFF, 0xE0, 0xFF, 0xE0, 0xFF, 0xE0, 0xCB, 0xE0}},
        {{1, 2, 2, 3}, {1, 0xC2, 2, 3}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out;
        pcx::encodeLine(c.line.data(), c.line.size(), out);
        EXPECT_EQ(out, c.code) << "line of " << c.line.size() << " starting " << int(c.line[0]);
    }
}

TEST(Pcx, NoEmptyRuns) {
    const pcx::Image img = pattern(301, 50, 7);
    std::vector<std::uint8_t> f;
    std::string error;
    ASSERT_TRUE(pcx::encode(img, f, error)) << error;
    // Every token: a byte below C0h, or a count byte C1h-FFh and its colour.
    for (std::size_t s = 128; s < f.size() - 769;) {
        // Only the first byte of a token is tested, since the colour after a count may itself be
        // C0h.
        if (f[s] >= 0xC0) {
            ASSERT_GE(f[s], 0xC1) << "an empty run at " << s;
            s += 2;
        } else {
            s += 1;
        }
    }
}

TEST(Pcx, RejectsImpossiblePictures) {
    struct Case {
        int w, h;
        std::size_t pixels;
    };
    // Where a side is 0 the pixel count matches the size, so the size check alone must refuse the
    // picture. A width of 65535 would round up to 65536 bytes per line, which no 16-bit field
    // holds. The last two are one pixel short and one over.
    for (const Case& c : {Case{0, 10, 0}, Case{10, 0, 0}, Case{-1, 5, 0}, Case{65535, 1, 65535},
                          Case{4, 4, 15}, Case{4, 4, 17}}) {
        pcx::Image img;
        img.width = c.w;
        img.height = c.h;
        img.pixels.assign(c.pixels, 0);
        std::vector<std::uint8_t> f;
        std::string error;
        EXPECT_FALSE(pcx::encode(img, f, error)) << c.w << "x" << c.h;
        EXPECT_FALSE(error.empty());
    }
}

TEST(Pcx, WriteFileReportsAnUnwritablePath) {
    const pcx::Image img = pattern(4, 4, 3);
    std::string error;
    EXPECT_FALSE(pcx::writeFile("/nonexistent-folder/x.pcx", img, error));
    EXPECT_NE(error.find("/nonexistent-folder/x.pcx"), std::string::npos) << error;
}

TEST(Pcx, IndependentReaderOpensIt) {
    if (std::system("command -v pcxtoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pcxtoppm (netpbm) not installed";
    // The process id keeps test runs side by side from sharing a folder.
    const auto dir = std::filesystem::temp_directory_path() / ("pcx_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The odd width 33 shows whether another reader drops the pad byte.
    for (auto [w, h] : {std::pair{360, 240}, {33, 7}}) {
        const pcx::Image img = pattern(w, h, 11);
        const std::string pcxFile = (dir / "p.pcx").string(), ppmFile = (dir / "p.ppm").string();
        std::string error;
        ASSERT_TRUE(pcx::writeFile(pcxFile, img, error)) << error;
        ASSERT_EQ(std::system(("pcxtoppm " + pcxFile + " > " + ppmFile + " 2>/dev/null").c_str()), 0);
        std::ifstream in(ppmFile, std::ios::binary);
        std::string magic;
        int pw = 0, ph = 0, max = 0;
        in >> magic >> pw >> ph >> max;
        // One whitespace byte ends the PPM header. It must be eaten alone, since skipping more
        // could swallow a first pixel whose value looks like a space.
        in.get();
        ASSERT_EQ(magic, "P6");
        ASSERT_EQ(pw, w);
        ASSERT_EQ(ph, h);
        ASSERT_EQ(max, 255);
        // Stream buffer iterators take the bytes raw, where >> would skip those that are
        // whitespace.
        std::vector<std::uint8_t> rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(rgb.size(), std::size_t(w * h * 3));
        for (std::size_t i = 0; i < img.pixels.size(); ++i)
            for (std::size_t k = 0; k < 3; ++k)
                ASSERT_EQ(rgb[i * 3 + k], img.palette[img.pixels[i] * 3u + k]) << "pixel " << i;
    }
    std::filesystem::remove_all(dir);
}
