// A device's or service's reads and stores of a row of video memory in one
// call (rawReadRun, rawWriteRun; rawWriteRows for a glyph's rows) do what
// their bytes one by one do: the same values read, the same memory, latches,
// change numbers and frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "tests/platform/rig.h"

namespace {

using pctest::Rig;

// Carries out each case twice on a fresh Rig, once with the row calls and once byte by byte, and
// compares what the two runs leave behind. run() applies the case's mode, fills the planes with a
// pattern, then makes three passes of reads and stores, each from a different raster line. After
// each pass the latches are stored into video memory so that they count too. At the end it
// collects planes, change numbers and finished pictures into an Outcome.
struct Outcome {
    std::vector<std::uint8_t> read, planes;
    std::vector<std::vector<std::uint8_t>> pictures;
    std::vector<pc::ChangeNumber> changes;
    bool operator==(const Outcome&) const = default;
};

struct Case {
    const char* what;
    std::function<void(Rig&)> setUp;
    // The count must be at least 1, because the second row is count - 1 bytes long.
    std::uint32_t linear, count;
};

Outcome run(const Case& c, bool asRun) {
    Rig rig;
    rig.render();
    c.setUp(rig);
    // Comes after setUp because a BIOS mode set clears video memory. Steps of 3 visit planes 0, 3,
    // 2, 1 in turn, so the planes differ from each other.
    for (std::uint16_t o = 0; o < 0xFFFF; o += 3) rig.vga.setPlaneByte(o & 3, o, std::uint8_t(o * 5 + 1));
    Outcome out;
    // The spare bytes cover the shifted sources: in pass 2 a count of 64 reads up to index 2 + 64
    // = 66 of 72.
    std::vector<std::uint8_t> bytes(c.count + 8);
    for (std::uint32_t i = 0; i < c.count + 8; ++i) bytes[i] = std::uint8_t(i % 3 ? i * 11 : 0);
    for (int pass = 0; pass < 3; ++pass) {
        // Into the middle of a frame: the raster has lines to draw first.
        rig.toLine(100 + 40 * pass);
        std::vector<std::uint8_t> read(c.count);
        // The second row follows the first at once (the raster has no line to
        // draw then); the rows of 8 bytes 320 apart come after them.
        const std::uint32_t second = c.linear + 7 * std::uint32_t(pass) + 5, rows = std::max<std::uint32_t>(1, c.count / 8);
        const std::uint32_t third = c.linear + 4 * std::uint32_t(pass) + 320;
        if (asRun) {
            rig.m.rawReadRun(c.linear, read.data(), c.count);
            rig.m.rawWriteRun(c.linear + std::uint32_t(pass), bytes.data(), c.count);
            rig.m.rawWriteRun(second, bytes.data() + 1, c.count - 1);
            rig.m.rawWriteRows(third, 320, bytes.data() + pass, 8, rows);
        } else {
            // Reads and stores must keep the order of the row calls above, since reads load the
            // latches and later stores can overlap earlier ones.
            for (std::uint32_t i = 0; i < c.count; ++i) read[i] = rig.m.rawRead8(c.linear + i);
            for (std::uint32_t i = 0; i < c.count; ++i) rig.m.rawWrite8(c.linear + std::uint32_t(pass) + i, bytes[i]);
            for (std::uint32_t i = 0; i + 1 < c.count; ++i) rig.m.rawWrite8(second + i, bytes[i + 1]);
            for (std::uint32_t r = 0; r < rows; ++r)
                for (std::uint32_t i = 0; i < 8; ++i) rig.m.rawWrite8(third + 320 * r + i, bytes[std::size_t(pass) + 8 * r + i]);
        }
        out.read.insert(out.read.end(), read.begin(), read.end());
        // What the latches hold shows in a store of write mode 1 (the rest of
        // the card as it was).
        const std::uint8_t mode = rig.vga.gcReg(5);
        // Replaces the two write mode bits alone. In mode 1 the stored value is ignored and the
        // latches go to the planes.
        rig.gc(5, std::uint8_t((mode & ~3) | 1));
        // One address for each pass, so a later pass does not cover what an earlier one showed.
        rig.m.rawWrite8(0xA0000 + 0x8000 + std::uint32_t(pass), 0);
        rig.gc(5, mode);
    }
    // Longer than two frames at 60 Hz, so the frame under way is finished and delivered with all
    // its stores.
    rig.m.spend(40 * pc::kMillisecond);
    out.pictures = rig.pictures;
    for (int p = 0; p < 4; ++p)
        for (int o = 0; o < 0x10000; ++o) out.planes.push_back(rig.vga.planeByte(p, std::uint16_t(o)));
    out.changes.push_back(rig.vga.lastChange());
    for (int b = 0; b < pc::Vga::kPlaneSize >> pc::vram::kBlockShift; ++b) out.changes.push_back(rig.vga.blockChange(b));
    return out;
}

TEST(RawRuns, DoWhatTheirBytesOneByOneDo) {
    const Case cases[] = {
        {"mode 13h (chain-4, plain stores)", [](Rig& r) { r.setMode(0x13); }, 0xA0000 + 320 * 50 + 7, 16},
        {"mode 13h, a long row", [](Rig& r) { r.setMode(0x13); }, 0xA0000 + 3, 3000},
        {"mode 13h, a glyph's cell (whole doublewords)", [](Rig& r) { r.setMode(0x13); }, 0xA0000 + 320 * 80 + 64, 64},
        {"mode 13h, rows down to the window's end", [](Rig& r) { r.setMode(0x13); }, 0xA0000 + 0x10000 - 320 * 8 - 8, 80},
        {"mode 13h, whole doublewords", [](Rig& r) { r.setMode(0x13); }, 0xA0000 + 320 * 9 + 8, 32},
        {"chain-4 in a 128 KiB window, across offset FFFFh",
         [](Rig& r) {
             r.setMode(0x13);
             r.gc(0x06, 0x01);  // memory map 00: A0000h-BFFFFh
         },
         0xAFFF6, 20},
        {"unchained, all planes", [](Rig& r) { r.setTweaked(); }, 0xA0000 + 90 * 40 + 5, 200},
        {"unchained, one plane in the map mask, plane 2 read",
         [](Rig& r) {
             r.setTweaked();
             r.seq(0x02, 0x04);
             r.gc(0x04, 2);
         },
         0xA0000 + 1000, 64},
        {"mode 13h, write mode 2 and a bit mask",
         [](Rig& r) {
             r.setMode(0x13);
             // 42h is write mode 2 with the 256-colour bit kept. The mask 5Ah lets bits 6, 4, 3
             // and 1 change, and the others come from the latches, so wrong latches would show.
             r.gc(0x05, 0x42);
             r.gc(0x08, 0x5A);
         },
         0xA0000 + 321, 40},
        {"mode 13h, colour compare reads",
         [](Rig& r) {
             r.setMode(0x13);
             // 48h keeps the 256-colour bit and turns on read mode 1, where a read gives the
             // result of a comparison instead of the stored byte.
             r.gc(0x05, 0x48);
             r.gc(0x02, 0x05);
         },
         0xA0000 + 640, 40},
        {"text mode (odd/even at B800h)", [](Rig& r) { r.setMode(0x03); }, 0xB8000 + 161, 50},
        {"a row that runs past the window's end into RAM", [](Rig& r) { r.setMode(0x13); }, 0xBFFF0, 40},
        {"a row below the window, into it", [](Rig& r) { r.setMode(0x13); }, 0x9FFF8, 24},
        {"a row of RAM alone", [](Rig& r) { r.setMode(0x13); }, 0x50003, 40},
        {"the ROM's font, read (stores into ROM change nothing)", [](Rig& r) { r.setMode(0x13); }, 0xFC000 + 8 * 'A', 64},
        {"a row past 1 MiB, wrapping to address 0", [](Rig& r) { r.setMode(0x13); }, 0xFFFF8, 16},
    };
    for (const Case& c : cases) {
        const Outcome one = run(c, false), runs = run(c, true);
        // Compared inside EXPECT_TRUE, so a failure names the case without printing whole vectors.
        EXPECT_TRUE(runs.read == one.read) << c.what;
        EXPECT_TRUE(runs.planes == one.planes) << c.what;
        EXPECT_TRUE(runs.changes == one.changes) << c.what;
        EXPECT_EQ(runs.pictures.size(), one.pictures.size()) << c.what;
        EXPECT_TRUE(runs.pictures == one.pictures) << c.what;
        // Without this, two runs that both drew nothing would count as equal.
        EXPECT_FALSE(one.pictures.empty()) << c.what;
    }
}

}  // namespace
