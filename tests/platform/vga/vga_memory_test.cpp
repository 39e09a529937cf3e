#include <gtest/gtest.h>

#include <random>

#include "platform/rom/rom_data.h"
#include "tests/platform/rig.h"

namespace {

using pc::FarPtr;
using pctest::Rig;

TEST(VgaMemory, Chain4SpreadsConsecutiveBytesOverThePlanes) {
    Rig rig;
    rig.setMode(0x13);
    for (int i = 0; i < 8; ++i) rig.poke(std::uint16_t(0x100 + i), std::uint8_t(0x10 + i));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(rig.vga.planeByte(i & 3, std::uint16_t(0x100 + (i & ~3))), 0x10 + i) << i;
        EXPECT_EQ(rig.peek(std::uint16_t(0x100 + i)), 0x10 + i) << i;
    }
    // The map mask still gates chain-4 writes; read map select plays no part.
    rig.seq(0x02, 0x0D);  // plane 1 off
    rig.poke(0x101, 0x77);
    EXPECT_EQ(rig.peek(0x101), 0x11);
    rig.gc(0x04, 0x02);
    EXPECT_EQ(rig.peek(0x101), 0x11);
    // The window is 64 KiB: A000:FFFF is plane 3, offset FFFCh.
    rig.seq(0x02, 0x0F);
    rig.poke(0xFFFF, 0x42);
    EXPECT_EQ(rig.vga.planeByte(3, 0xFFFC), 0x42);
}

TEST(VgaMemory, UnchainedWritesGoToEveryMaskedPlaneAndReadsToTheSelectedOne) {
    Rig rig;
    rig.setMode(0x13);
    rig.seq(0x04, 0x06);
    rig.seq(0x02, 0x05);  // planes 0 and 2
    rig.poke(0x1234, 0x33);
    EXPECT_EQ(rig.vga.planeByte(0, 0x1234), 0x33);
    EXPECT_EQ(rig.vga.planeByte(1, 0x1234), 0x00);
    EXPECT_EQ(rig.vga.planeByte(2, 0x1234), 0x33);
    EXPECT_EQ(rig.vga.planeByte(3, 0x1234), 0x00);
    for (std::uint8_t p = 0; p < 4; ++p) {
        rig.vga.setPlaneByte(p, 0x2000, std::uint8_t(0xA0 + p));
        rig.gc(0x04, p);
        EXPECT_EQ(rig.peek(0x2000), 0xA0 + p) << int(p);
    }
    // 16-bit accesses are two byte accesses at n and n + 1.
    rig.gc(0x04, 0x01);
    rig.vga.setPlaneByte(1, 0x2001, 0xB1);
    EXPECT_EQ(rig.m.peek16(FarPtr{0xA000, 0x2000}), 0xB1A1);
}

TEST(VgaMemory, ARowCopiedThroughTheProcessorKeepsPlaneZeroOfEachGroup) {
    Rig rig;
    rig.setTweaked();
    // Row 0 holds 0, 1, 2, ..., one plane at a time.
    for (int p = 0; p < 4; ++p) {
        rig.seq(0x02, std::uint8_t(1 << p));
        for (int c = 0; c < 90; ++c) rig.poke(std::uint16_t(c), std::uint8_t(4 * c + p));
    }
    // Read with read map select 0, written back with all planes on, 45 words.
    rig.gc(0x04, 0x00);
    rig.seq(0x02, 0x0F);
    for (int i = 0; i < 45; ++i) {
        const std::uint16_t w = rig.m.peek16(FarPtr{0xA000, std::uint16_t(2 * i)});
        rig.m.poke16(FarPtr{0xA000, std::uint16_t(90 + 2 * i)}, w);
    }
    for (int x = 0; x < 360; ++x) {
        EXPECT_EQ(rig.vga.planeByte(x & 3, std::uint16_t(x / 4)), std::uint8_t(x)) << x;
        ASSERT_EQ(rig.vga.planeByte(x & 3, std::uint16_t(90 + x / 4)), std::uint8_t(x & ~3)) << x;
    }
}

// The write-mode-0 pipeline: rotate, set/reset, logical op, bit mask, map mask.
struct WriteCase {
    const char* name;
    std::uint8_t setReset, enable, rotate, bitMask, mapMask, cpu;
    std::uint8_t expect[4];
};
// Named in test listings by what it is, not by its bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteMode0 : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteMode0, CombinesTheCpuByteWithTheLatches) {
    const WriteCase& w = GetParam();
    Rig rig;
    rig.setMode(0x13);
    rig.seq(0x04, 0x06);
    const std::uint8_t latch[4] = {0xF0, 0x0F, 0xAA, 0x55};
    for (int p = 0; p < 4; ++p) rig.vga.setPlaneByte(p, 0x40, latch[p]);
    rig.peek(0x40);  // loads the latches
    rig.gc(0x00, w.setReset);
    rig.gc(0x01, w.enable);
    rig.gc(0x03, w.rotate);
    rig.gc(0x08, w.bitMask);
    rig.seq(0x02, w.mapMask);
    rig.poke(0x40, w.cpu);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(rig.vga.planeByte(p, 0x40), w.expect[p]) << "plane " << p;
}

INSTANTIATE_TEST_SUITE_P(
    Pipeline, WriteMode0,
    testing::Values(
        WriteCase{"Plain", 0, 0, 0x00, 0xFF, 0x0F, 0x3C, {0x3C, 0x3C, 0x3C, 0x3C}},
        WriteCase{"MapMask", 0, 0, 0x00, 0xFF, 0x06, 0x3C, {0xF0, 0x3C, 0x3C, 0x55}},
        WriteCase{"Rotate", 0, 0, 0x02, 0xFF, 0x0F, 0x01, {0x40, 0x40, 0x40, 0x40}},
        WriteCase{"SetReset", 0x05, 0x0F, 0x00, 0xFF, 0x0F, 0x3C, {0xFF, 0x00, 0xFF, 0x00}},
        WriteCase{"SetResetOnSomePlanes", 0x01, 0x03, 0x00, 0xFF, 0x0F, 0x3C, {0xFF, 0x00, 0x3C, 0x3C}},
        WriteCase{"And", 0, 0, 0x08, 0xFF, 0x0F, 0x3C, {0x30, 0x0C, 0x28, 0x14}},
        WriteCase{"Or", 0, 0, 0x10, 0xFF, 0x0F, 0x3C, {0xFC, 0x3F, 0xBE, 0x7D}},
        WriteCase{"Xor", 0, 0, 0x18, 0xFF, 0x0F, 0x3C, {0xCC, 0x33, 0x96, 0x69}},
        WriteCase{"BitMaskKeepsLatchBits", 0, 0, 0x00, 0x0F, 0x0F, 0x00, {0xF0, 0x00, 0xA0, 0x50}},
        WriteCase{"BitMaskWithZeroCopiesTheLatches", 0, 0, 0x00, 0x00, 0x0F, 0x99, {0xF0, 0x0F, 0xAA, 0x55}}),
    [](const testing::TestParamInfo<WriteCase>& i) { return std::string(i.param.name); });

// Read mode 1: bit b of the result is set when pixel b's planes equal the
// colour compare register's bits in every plane the don't-care register keeps.
TEST(VgaMemory, ColourCompareReadsMatchThePixelsPlanes) {
    // Planes 0-3 at the offset: pixel b has bit b of each.
    constexpr std::uint8_t kPlanes[4] = {0b11110000, 0b11001100, 0b10101010, 0b00000000};
    struct Case {
        std::uint8_t colour, care, want;
    };
    const Case cases[] = {
        {0b0111, 0x0F, 0b10000000},  // planes 0, 1, 2 set, 3 clear
        {0b0111, 0x03, 0b11000000},  // planes 0 and 1 only
        {0b0000, 0x0F, 0b00000001},  // every plane clear
        {0b1000, 0x08, 0b00000000},  // plane 3 set: no pixel
        {0b0101, 0x00, 0b11111111},  // nothing compared: every pixel
        {0b0010, 0x06, 0b01000100},  // plane 1 set, plane 2 clear
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.setTweaked();
        for (int p = 0; p < 4; ++p) rig.vga.setPlaneByte(p, 100, kPlanes[p]);
        rig.gc(0x05, 0x08);  // read mode 1, write mode 0
        rig.gc(0x02, c.colour);
        rig.gc(0x07, c.care);
        EXPECT_EQ(rig.peek(100), c.want) << int(c.colour) << "/" << int(c.care);
    }
}

TEST(VgaMemory, TextMemoryAtB800HoldsCharacterAndAttributeInPlanesZeroAndOne) {
    Rig rig;  // mode 03h from power-on
    rig.m.poke8(FarPtr{0xB800, 160}, 'A');
    rig.m.poke8(FarPtr{0xB800, 161}, 0x1E);
    EXPECT_EQ(rig.vga.planeByte(0, 160), 'A');
    EXPECT_EQ(rig.vga.planeByte(1, 160), 0x1E);
    EXPECT_EQ(rig.m.peek16(FarPtr{0xB800, 160}), 0x1E41);
    // In mode 03h the A000h window is not decoded; in mode 13h B800h is not.
    EXPECT_EQ(rig.peek(0), 0xFF);
    rig.setMode(0x13);
    EXPECT_EQ(rig.m.peek8(FarPtr{0xB800, 0}), 0xFF);
}

// A card that nothing has touched reads zero everywhere, through every way in:
// the planes, the CPU window in each addressing, the rows it draws.
TEST(VgaMemory, MemoryNeverWrittenReadsZero) {
    pc::Machine m;
    pc::Vga vga{m};
    for (std::uint32_t off = 0; off < 0x10000; off += 97)
        for (int p = 0; p < 4; ++p) ASSERT_EQ(vga.planeByte(p, std::uint16_t(off)), 0) << p << " " << off;
    for (int b = 0; b < (0x10000 >> pc::vram::kBlockShift); b += 31) ASSERT_EQ(vga.blockChange(b).n, 0u) << b;
    pc::VideoBios bios{m, vga};
    for (std::uint8_t mode : {std::uint8_t(0x93), std::uint8_t(0x13)}) {  // memory kept, then cleared
        pc::Regs r;
        r.ax = mode;
        m.intr(0x10, r);
        std::vector<std::uint8_t> run(4096, 0xEE);
        m.rawReadRun(0xA0000 + 0xF000, run.data(), std::uint32_t(run.size()));
        for (std::uint8_t b : run) ASSERT_EQ(b, 0) << int(mode);
        for (std::uint32_t a = 0; a < 0x10000; a += 61) ASSERT_EQ(m.peek8(FarPtr{0xA000, std::uint16_t(a)}), 0) << a;
    }
    // Unchained: each plane through the read map.
    pctest::Rig rig;
    rig.setTweaked();
    for (std::uint8_t p = 0; p < 4; ++p) {
        rig.gc(0x04, p);
        for (std::uint32_t a = 0; a < 0x10000; a += 53) ASSERT_EQ(rig.peek(std::uint16_t(a)), 0) << int(p) << " " << a;
    }
    rig.vga.renderWhole();
    for (std::uint8_t v : rig.vga.picture()) ASSERT_EQ(v, 0);
}

// A text mode's planes: the 8x16 glyphs 32 bytes a character in plane 2, a
// space and the attribute at each even offset; the change numbers one a
// changed byte, as plane 2, 0 and 1 stored one after the other would give.
TEST(VgaMemory, TextPlanesAreTheGlyphsAndABlankScreen) {
    pc::Machine m;
    pc::Vga vga{m};  // text timing until a mode is set
    ASSERT_FALSE(vga.timing().graphics);
    const std::uint64_t before = vga.lastChange().n;
    vga.loadTextPlanes(kVgaFont8x16, true, 0x07);
    std::uint64_t glyphBytes = 0;
    for (std::size_t i = 0; i < 256 * 16; ++i) glyphBytes += kVgaFont8x16[i] != 0;
    EXPECT_EQ(vga.lastChange().n - before, glyphBytes + 0x8000 + 0x8000);
    for (std::uint32_t off = 0; off < 0x10000; ++off) {
        const std::uint32_t c = off / 32, row = off % 32;
        const std::uint8_t glyph = off < 256 * 32 && row < 16 ? kVgaFont8x16[c * 16 + row] : 0;
        ASSERT_EQ(vga.planeByte(0, std::uint16_t(off)), off % 2 ? 0 : ' ') << off;
        ASSERT_EQ(vga.planeByte(1, std::uint16_t(off)), off % 2 ? 0 : 0x07) << off;
        ASSERT_EQ(vga.planeByte(2, std::uint16_t(off)), glyph) << off;
        ASSERT_EQ(vga.planeByte(3, std::uint16_t(off)), 0) << off;
    }
    // Again: nothing changes, no number is taken.
    const std::uint64_t after = vga.lastChange().n;
    vga.loadTextPlanes(kVgaFont8x16, true, 0x07);
    EXPECT_EQ(vga.lastChange().n, after);
}

// Over any memory, in a text mode or a graphics one, blank or not, in the
// middle of a frame being drawn: the same planes, change numbers and pictures
// as the three planes stored byte by byte.
TEST(VgaMemory, TextPlanesStoreAsByteByByte) {
    std::mt19937 rng(7);
    for (const bool graphics : {false, true}) {
        for (const bool blank : {true, false}) {
            pctest::Rig fast, slow;
            if (graphics) {
                fast.setMode(0x13);
                slow.setMode(0x13);
            }
            fast.render();
            slow.render();
            // Memory with some of the bytes already as the text planes have them.
            for (std::uint32_t off = 0; off < 0x10000; ++off) {
                for (int p = 0; p < 4; ++p) {
                    const std::uint32_t pick = rng() % 4;
                    const std::uint8_t v = pick == 0 ? std::uint8_t(rng()) : pick == 1 ? std::uint8_t(p == 0 ? ' ' : p == 1 ? 7 : 0)
                                                                                       : fast.vga.planeByte(p, std::uint16_t(off));
                    fast.vga.setPlaneByte(p, std::uint16_t(off), v);
                    slow.vga.setPlaneByte(p, std::uint16_t(off), v);
                }
            }
            ASSERT_EQ(fast.vga.lastChange(), slow.vga.lastChange());
            fast.toLine(150);
            slow.toLine(150);
            fast.vga.loadTextPlanes(kVgaFont8x16, blank, 0x07);
            slow.vga.setPlaneBytes(2, 0, 1, 256 * 32, [](std::uint32_t i) {
                return i % 32 < 16 ? kVgaFont8x16[i / 32 * 16 + i % 32] : std::uint8_t(0);
            });
            if (blank) {
                slow.vga.setPlaneBytes(0, 0, 2, 0x8000, [](std::uint32_t) { return std::uint8_t(' '); });
                slow.vga.setPlaneBytes(1, 0, 2, 0x8000, [](std::uint32_t) { return std::uint8_t(7); });
            }
            const char* what = graphics ? (blank ? "graphics, blank" : "graphics") : (blank ? "text, blank" : "text");
            EXPECT_EQ(fast.vga.lastChange(), slow.vga.lastChange()) << what;
            for (std::uint32_t off = 0; off < 0x10000; ++off)
                for (int p = 0; p < 4; ++p)
                    ASSERT_EQ(fast.vga.planeByte(p, std::uint16_t(off)), slow.vga.planeByte(p, std::uint16_t(off)))
                        << what << ": plane " << p << ", offset " << off;
            for (int b = 0; b < (0x10000 >> pc::vram::kBlockShift); ++b)
                ASSERT_EQ(fast.vga.blockChange(b), slow.vga.blockChange(b)) << what << ": block " << b;
            // The lines drawn before show the memory before; the frame ends as the same picture.
            fast.toRetraceStart();
            slow.toRetraceStart();
            fast.toLine(0);
            slow.toLine(0);
            ASSERT_FALSE(fast.pictures.empty()) << what;
            ASSERT_EQ(fast.pictures.size(), slow.pictures.size()) << what;
            EXPECT_TRUE(fast.pictures.back() == slow.pictures.back()) << what;
            EXPECT_TRUE(fast.rowsChanged.back() == slow.rowsChanged.back()) << what;
        }
    }
}

}  // namespace
