/*
 * Checks LoadPicture by writing picture files to a temporary folder, loading them on an emulated
 * PC and reading pixels back. Bodies built from run tokens are wrapped by file() in a header and
 * palette, and m.run gives nullopt when the load returns or the exit status when it stops the
 * program: 201 for a bad file, 203 for lack of heap. The picture is 360 by 240, held as two halves
 * of 120 lines or 43200 pixels, so each machine calls allocateHalves before it loads. Pixels
 * preset to 0xEE reveal what a load left alone.
 */
#include "intro/load_picture.h"

#include <unistd.h>

#include "tests/intro/fixture.h"

namespace intro_test {
namespace {

using namespace intro;
using Bytes = std::vector<std::uint8_t>;

// Runs of `colour` for `count` pixels, each at most 63 long.
void fill(Bytes& body, int count, std::uint8_t colour) {
    // A byte from 0xC0 up is a run whose low six bits hold the length, so 63 (0xFF) is the
    // longest. For 43200 pixels this appends 685 runs of 63 and one of 45, 1372 bytes in all; a
    // count of zero appends nothing.
    while (count > 0) {
        const int n = std::min(count, 63);
        body.push_back(std::uint8_t(0xC0 + n));
        body.push_back(colour);
        count -= n;
    }
}

// A picture file around a body: zero header, body, the given palette byte.
Bytes file(const Bytes& body, std::uint8_t paletteByte = 0) {
    // Everything starts as the palette byte; the header and body then overwrite their parts, which
    // leaves it in just the last 768 bytes. An empty body gives 128 + 768 = 896 bytes.
    Bytes f(128 + body.size() + 768, paletteByte);
    std::fill(f.begin(), f.begin() + 128, 0);
    f[0] = 0x0A;
    std::copy(body.begin(), body.end(), f.begin() + 128);
    return f;
}

struct Loader : ::testing::Test {
    TempDir dir;
    IntroPc m{settingsIn(dir.path())};
    Loader() {
        m.allocateHalves();
        for (int r = 0; r < 240; r += 7) m.setPicture(0, r, 0xEE);
    }
    // Loads within one test share the machine, so pixels of an earlier load stay until a later one
    // overwrites them.
    std::optional<int> load(const Bytes& bytes, const char* name = "pic.dat") {
        dir.write(name, bytes);
        return m.run([&] { LoadPicture(name); });
    }
};

TEST_F(Loader, LoadsALineByLinePicture) {
    Bytes body;
    // Stripes are nine pixels wide, so each line encodes as forty runs of nine and no run crosses
    // a line end. Colours wrap at 256: pixel (0, 100) gets 300 % 256 = 44.
    auto colour = [](int x, int y) { return std::uint8_t((x / 9 + y * 3) % 256); };
    for (int y = 0; y < 240; ++y) {
        int x = 0;
        while (x < 360) {
            int n = 1;
            while (x + n < 360 && n < 63 && colour(x + n, y) == colour(x, y)) ++n;
            if (n == 1 && colour(x, y) < 0xC0) {
                body.push_back(colour(x, y));
            } else {
                body.push_back(std::uint8_t(0xC0 + n));
                body.push_back(colour(x, y));
            }
            x += n;
        }
    }
    body.push_back(0x0C);
    ASSERT_EQ(load(file(body)), std::nullopt);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 360; ++x) ASSERT_EQ(m.picture(x, y), colour(x, y)) << x << "," << y;
}

struct TokenCase {
    Bytes tokens;
    int pixels;          // pixels they make
    std::uint8_t colour;  // of each
};

TEST_F(Loader, TokensGiveTheirPixelCounts) {
    // A run of length zero makes no pixel but still takes its colour byte; in the last case that
    // byte is 0xFF, which would swallow the next token if read as a run. 0xBF is the highest byte
    // that stands for a single pixel.
    const TokenCase cases[] = {
        {{0xC0, 0x37}, 0, 0},
        {{0xC1, 0x05}, 1, 0x05},
        {{0xFF, 0x80}, 63, 0x80},
        {{0xBF}, 1, 0xBF},
        {{0xC0, 0xFF, 0xC2, 0xFE}, 2, 0xFE},
    };
    for (const auto& c : cases) {
        Bytes body = c.tokens;
        body.push_back(0x11);  // the token after them
        // The tokens, the 0x11 and this fill must make exactly 43200 pixels, as a run may not pass
        // from one half into the other. For 63 pixels the fill is 43136.
        fill(body, 43200 - c.pixels - 1, 0x22);
        fill(body, 43200, 0x33);
        ASSERT_EQ(load(file(body)), std::nullopt);
        for (int x = 0; x < c.pixels; ++x) EXPECT_EQ(m.picture(x, 0), c.colour) << x;
        EXPECT_EQ(m.picture(c.pixels % 360, c.pixels / 360), 0x11) << "token after " << int(c.tokens[0]);
        EXPECT_EQ(m.picture(c.pixels + 1, 0), 0x22);
        EXPECT_EQ(m.picture(359, 119), 0x22);
        EXPECT_EQ(m.picture(0, 120), 0x33);
    }
}

TEST_F(Loader, ARunMayCrossLinesButNotTheHalves) {
    Bytes body;
    fill(body, 10 * 360 + 350, 1);
    body.insert(body.end(), {0xC0 + 20, 0x44});  // the end of line 10 and the start of line 11
    fill(body, 43200 - (10 * 360 + 370), 2);
    fill(body, 43200, 3);
    ASSERT_EQ(load(file(body)), std::nullopt);
    EXPECT_EQ(m.picture(350, 10), 0x44);
    EXPECT_EQ(m.picture(9, 11), 0x44);
    EXPECT_EQ(m.picture(10, 11), 2);

    // The load above set this pixel to 3; marking it again lets the last check show that the
    // second half was not reached.
    m.setPicture(0, 120, 0xEE);
    body.clear();
    // Leaves room for ten pixels in the first half, so the run of 20 has ten too many.
    fill(body, 43190, 1);
    body.insert(body.end(), {0xC0 + 20, 0x44});  // the end of line 119 and the start of line 120
    fill(body, 43200, 3);
    EXPECT_EQ(load(file(body)), 201);
    EXPECT_EQ(m.picture(349, 119), 1);
    EXPECT_EQ(m.picture(350, 119), 0x44) << "the pixels before the end are written";
    EXPECT_EQ(m.picture(359, 119), 0x44);
    EXPECT_EQ(m.picture(0, 120), 0xEE) << "the second half is untouched";
}

TEST_F(Loader, ARunBeyondTheLastPixelStops) {
    Bytes body;
    fill(body, 43200, 1);
    fill(body, 43190, 2);
    // Ten pixels are left and the run has eleven: the last pixel is still written before the load
    // stops.
    body.insert(body.end(), {0xC0 + 11, 0x44});
    EXPECT_EQ(load(file(body)), 201);
    EXPECT_EQ(m.picture(359, 239), 0x44);
}

TEST_F(Loader, TheStoredPaletteAndTrailingBytesAreNotUsed) {
    Bytes body;
    fill(body, 43200, 0x81);
    fill(body, 43200, 0xC9);
    // Both halves are full before these bytes, so decoding has ended and the closing 0xC5 does not
    // take a palette byte as its colour.
    body.insert(body.end(), {0x0C, 0xFF, 0xFF, 0xC5});
    ASSERT_EQ(load(file(body, 0x00), "a.dat"), std::nullopt);
    std::vector<std::uint8_t> first;
    for (int y = 0; y < 240; ++y) first.push_back(m.picture(y, y));
    ASSERT_EQ(load(file(body, 0xA5), "b.dat"), std::nullopt);
    for (int y = 0; y < 240; ++y) EXPECT_EQ(m.picture(y, y), first[y]);
    EXPECT_EQ(m.picture(0, 0), 0x81);
    EXPECT_EQ(m.picture(0, 239), 0xC9);
}

// Each case on a machine of its own: a stop leaves the work block taken, as
// the program ends there.
std::optional<int> loadFresh(const Bytes& bytes, bool untouched) {
    TempDir dir;
    IntroPc m{settingsIn(dir.path())};
    m.allocateHalves();
    m.setPicture(0, 0, 0xEE);
    m.setPicture(0, 238, 0xEE);
    // Empty bytes mean that no file is written, which is how the missing file case is made.
    if (!bytes.empty()) dir.write("pic.dat", bytes);
    const auto status = m.run([] { LoadPicture("pic.dat"); });
    if (untouched) {
        EXPECT_EQ(m.picture(0, 0), 0xEE);
        EXPECT_EQ(m.picture(0, 238), 0xEE);
    }
    return status;
}

TEST(LoaderStops, BadFilesStopWith201) {
    Bytes enough;
    fill(enough, 43200, 1);
    fill(enough, 43200, 2);
    Bytes longBody = enough;
    longBody.resize(65536, 0x05);
    struct Case {
        const char* what;
        Bytes bytes;
        bool untouched;  // stopped before decoding
    };
    // 895 is one byte short of header plus palette. Dropping the last two bytes of the whole body
    // removes its final run of 45 pixels. Where untouched is false, the marks are not checked
    // either way.
    const Case cases[] = {
        {"a missing file", {}, true},
        {"895 bytes", Bytes(895, 0), true},
        {"a body of 65536 bytes", file(longBody), true},
        {"896 bytes: an empty body", Bytes(896, 0), false},
        {"a body that runs out in the first half", file(Bytes(enough.begin(), enough.begin() + 500)), false},
        {"a body that runs out in the second half", file(Bytes(enough.begin(), enough.end() - 2)), false},
        {"a run whose colour is cut off", file(Bytes{0xC5}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loadFresh(c.bytes, c.untouched), 201);
    }
    EXPECT_EQ(loadFresh(file(enough), false), std::nullopt) << "the same body whole loads";
}

TEST(LoaderStops, FilesOfAnySizeAboveTheLongestBodyStopWith201) {
    // Sparse files: a whole picture at the start, then zeros up to the size.
    Bytes body;
    fill(body, 43200, 1);
    fill(body, 43200, 2);
    const Bytes whole = file(body);
    constexpr std::int64_t k2G = std::int64_t(1) << 31, k4G = std::int64_t(1) << 32;
    struct Case {
        std::int64_t size;
        std::optional<int> status;
    };
    // 66431 is 128 + 65535 + 768, the largest size accepted. The sizes around 2 and 4 GB catch a
    // size cut to 32 bits or taken as signed: 4 GB + 66431 would come out as 66431 and load, since
    // the file starts with a whole picture.
    for (const Case& c : {Case{66431, std::nullopt}, Case{66432, 201}, Case{k2G - 1, 201}, Case{k2G, 201},
                          Case{k2G + 1, 201}, Case{k2G + 895, 201}, Case{k2G + 896, 201}, Case{k2G + 66431, 201},
                          Case{k4G - 1, 201}, Case{k4G, 201}, Case{k4G + 896, 201}, Case{k4G + 66431, 201},
                          Case{4 * k4G + 1000, 201}}) {
        SCOPED_TRACE(c.size);
        TempDir dir;
        IntroPc m{settingsIn(dir.path())};
        m.allocateHalves();
        m.setPicture(0, 0, 0xEE);
        dir.write("pic.dat", whole);
        ASSERT_EQ(::truncate((dir.path() / "pic.dat").c_str(), off_t(c.size)), 0);
        EXPECT_EQ(m.run([] { LoadPicture("pic.dat"); }), c.status);
        if (c.status) {
            EXPECT_EQ(m.picture(0, 0), 0xEE) << "stopped before decoding";
        }
    }
}

TEST_F(Loader, ABodyLongerThanTheBlockIsReadAsFarAsTheBlockHolds) {
    // 64000 bytes of single pixels and then runs; the runs past the block's end never arrive.
    Bytes body(64000, 0x07);
    // The 64000 single pixels fill the first half and 20800 pixels of the second, so the shortage
    // shows up in the second half while the first is complete.
    fill(body, 86400 - 64000, 0x08);  // 746 more bytes: body of 64746
    EXPECT_EQ(load(file(body)), 201) << "the pixels after the block's end are missing";
    EXPECT_EQ(m.picture(0, 0), 0x07);
    EXPECT_EQ(m.picture(359, 119), 0x07);

    Bytes fits;
    fill(fits, 43200, 0x31);
    fill(fits, 43200, 0x32);
    fits.resize(65000, 0x99);  // the decoder is done long before the block's end
    EXPECT_EQ(load(file(fits)), std::nullopt);
    EXPECT_EQ(m.picture(359, 239), 0x32);
}

TEST_F(Loader, ReturnsItsWorkBlockAndClosesTheFile) {
    Bytes body;
    fill(body, 43200, 1);
    fill(body, 43200, 2);
    dir.write("pic.dat", file(body));
    // Taken after the fixture has allocated the halves, so a difference at the end can come only
    // from the loads.
    const auto free = rtl::MemAvail();
    for (int i = 0; i < 40; ++i) ASSERT_EQ(m.run([] { LoadPicture("pic.dat"); }), std::nullopt) << "load " << i;
    EXPECT_EQ(rtl::MemAvail(), free);
    EXPECT_EQ(m.pc->dosKernel.openFiles(), 0);
    // The file can go: nothing holds it open.
    std::filesystem::remove(dir.path() / "pic.dat");
    EXPECT_EQ(m.run([] { LoadPicture("pic.dat"); }), 201);
}

TEST(LoaderHeap, AWorkBlockTheHeapCannotSupplyStopsWith203) {
    pc::PcSettings s;
    // The two halves take 86400 of the 122880 bytes, leaving at most 36480 for the work block.
    s.memoryKB = 120;
    IntroPc m(s);
    m.allocateHalves();
    EXPECT_EQ(m.run([] { LoadPicture("korvex02.dat"); }), 203);
}

}  // namespace
}  // namespace intro_test
