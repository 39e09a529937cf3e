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

// A program's read, in every addressing and read mode and with the window
// where the registers put it, gives what the card's own read gives and loads
// the latches as it does: two machines in the same state, one reading through
// the machine (which takes what it can past the card), one through the card
// alone; the latches then copied by write mode 1 into four bytes of each.
TEST(VgaMemory, ReadsGiveTheCardsByteAndLatchesOnEveryPath) {
    struct Case {
        const char* name;
        bool chain4;
        std::uint8_t memoryMode, readMap, mode, misc;  // sequencer 04h, GC 04h, 05h, 06h
    };
    const Case cases[] = {
        {"chain-4", true, 0x0E, 0, 0x40, 0x05},
        {"chain-4, read map 2", true, 0x0E, 2, 0x40, 0x05},
        {"planes, map 0", false, 0x06, 0, 0x40, 0x05},
        {"planes, map 1", false, 0x06, 1, 0x40, 0x05},
        {"planes, map 2", false, 0x06, 2, 0x40, 0x05},
        {"planes, map 3", false, 0x06, 3, 0x40, 0x05},
        {"odd/even", false, 0x02, 2, 0x40, 0x05},
        {"read mode 1", false, 0x06, 1, 0x48, 0x05},
        {"window A0000h-BFFFFh", false, 0x06, 3, 0x40, 0x01},
        {"window B8000h", false, 0x06, 1, 0x40, 0x0D},
    };
    const FarPtr reads[] = {{0xA000, 0x0000}, {0xA000, 0x0001}, {0xA000, 0x0002}, {0xA000, 0x0003},
                            {0xA000, 0x1235}, {0xA000, 0xFFFF}, {0xA000, 0xFFFE}, {0xB000, 0x0011},
                            {0xB800, 0x0102}, {0x9FFF, 0x0010}, {0x9FFF, 0xFFFF}, {0xAFFF, 0x000F}};
    for (const Case& c : cases) {
        Rig machine, card;
        for (Rig* r : {&machine, &card}) {
            r->setTweaked();
            for (int p = 0; p < 4; ++p)
                for (std::uint32_t off = 0; off < 0x10000; off += 1)
                    r->vga.setPlaneByte(p, std::uint16_t(off), std::uint8_t(off * 7 + p * 61 + (off >> 8) * 13));
            r->seq(0x04, c.memoryMode);
            r->gc(0x04, c.readMap);
            r->gc(0x05, c.mode);
            r->gc(0x06, c.misc);
            r->gc(0x07, 0x0F);
            r->gc(0x02, 0x05);
        }
        // The card alone in its window, RAM elsewhere.
        const auto cardRead = [&](std::uint32_t linear) {
            return linear - 0xA0000u < 0x20000u ? card.vga.memRead(linear) : card.m.rawRead8(linear);
        };
        for (int k = 0; k < 2 * int(std::size(reads)); ++k) {
            // Each address read as a byte, then as a word (two bytes, the offset wrapping in the segment).
            const FarPtr at = reads[k / 2];
            if (k % 2 == 0) {
                const std::uint8_t got = machine.m.peek8(at);
                EXPECT_EQ(got, cardRead(at.linear())) << c.name << " at " << std::hex << at.seg << ":" << at.off;
            } else {
                const std::uint16_t got = machine.m.peek16(at);
                const std::uint8_t lo = cardRead(at.linear()), hi = cardRead((at + 1).linear());
                EXPECT_EQ(got, lo | hi << 8) << c.name << ", word at " << std::hex << at.seg << ":" << at.off;
            }
            for (Rig* r : {&machine, &card}) {
                r->gc(0x05, std::uint8_t(c.mode | 0x01));  // write mode 1: the latches
                for (std::uint16_t i = 0; i < 4; ++i) r->m.poke8(FarPtr{at.seg, std::uint16_t(0x8000 + i)}, 0);
                r->gc(0x05, c.mode);
            }
            for (int p = 0; p < 4; ++p) {
                for (std::uint16_t off = 0x8000; off < 0x8004; ++off)
                    ASSERT_EQ(machine.vga.planeByte(p, off), card.vga.planeByte(p, off))
                        << c.name << " at " << std::hex << at.seg << ":" << at.off << ", plane " << p;
            }
        }
        if (!c.chain4 && c.memoryMode == 0x06 && c.mode == 0x40 && c.misc == 0x05) {
            // The read map followed when it changes between reads.
            for (std::uint8_t map = 0; map < 4; ++map) {
                machine.gc(0x04, map);
                EXPECT_EQ(machine.m.peek8(FarPtr{0xA000, 0x4321}), machine.vga.planeByte(map, 0x4321)) << int(map);
            }
        }
    }
}

// A word store is its two byte stores, low byte first: the same planes and
// the same change numbers, in the store window or through the card.
TEST(VgaMemory, AWordStoreIsItsTwoByteStores) {
    struct Case {
        const char* name;
        std::uint8_t memoryMode, mapMask, mode;  // sequencer 04h, 02h, GC 05h
    };
    const Case cases[] = {
        {"chain-4", 0x0E, 0x0F, 0x40},
        {"chain-4, three planes (through the card)", 0x0E, 0x0B, 0x40},
        {"planes, all", 0x06, 0x0F, 0x40},
        {"planes 0 and 2", 0x06, 0x05, 0x40},
        {"write mode 2 (through the card)", 0x06, 0x0F, 0x42},
    };
    // Block ends (16 offsets unchained, 64 bytes chain-4), a doubleword's
    // end, the window's end (the high byte wraps to offset 0).
    // 9FFF:FFFF is AFFEFh, its high byte at 9FFF:0000, in RAM; AFFF:000F
    // is the window's last byte, its high byte past the window.
    const FarPtr places[] = {{0xA000, 0x0000}, {0xA000, 0x0001}, {0xA000, 0x0003}, {0xA000, 0x100F}, {0xA000, 0x103F},
                             {0xA000, 0x2222}, {0xA000, 0xFFFE}, {0xA000, 0xFFFF}, {0x9FFF, 0xFFFF}, {0xAFFF, 0x000F}};
    const std::uint16_t words[] = {0x1234, 0x1234, 0x0000, 0xABCD};  // the second time: nothing changes
    for (const Case& c : cases) {
        Rig word, bytes;
        for (Rig* r : {&word, &bytes}) {
            r->setTweaked();
            r->seq(0x04, c.memoryMode);
            r->seq(0x02, c.mapMask);
            r->gc(0x05, c.mode);
        }
        for (const FarPtr at : places) {
            const std::uint16_t off = std::uint16_t(at.linear() - 0xA0000);
            for (const std::uint16_t w : words) {
                word.m.poke16(at, w);
                bytes.m.poke8(at, std::uint8_t(w));
                bytes.m.poke8(at + 1, std::uint8_t(w >> 8));
                ASSERT_EQ(word.vga.lastChange(), bytes.vga.lastChange()) << c.name << " at " << std::hex << off;
                for (const std::uint16_t o : {off, std::uint16_t(off + 1), std::uint16_t(off & ~3), std::uint16_t((off + 1) & ~3)}) {
                    EXPECT_EQ(word.vga.blockChange(o >> 4), bytes.vga.blockChange(o >> 4)) << c.name << " at " << std::hex << off;
                    for (int p = 0; p < 4; ++p)
                        EXPECT_EQ(word.vga.planeByte(p, o), bytes.vga.planeByte(p, o)) << c.name << " at " << std::hex << off;
                }
            }
        }
        EXPECT_EQ(bytes.m.now() - word.m.now(), std::size(places) * std::size(words) * word.m.cost().memory) << c.name;
        EXPECT_EQ(word.m.rawRead8(0x9FFF0), bytes.m.rawRead8(0x9FFF0)) << c.name;
        // A word store is a write for the poll detection where either byte
        // changes memory: a loop of a read and a store whose high byte alone
        // changes is no poll where the bytes' is none.
        for (const FarPtr at : places) {
            bool jumped[2];
            for (Rig* r : {&word, &bytes}) {
                const pc::Ticks start = r->m.now();
                for (int i = 0; i < 8; ++i) {
                    r->m.peek8(FarPtr{0x2000, 0});
                    const std::uint16_t w = std::uint16_t((0x40 + i) << 8 | 0x21);
                    if (r == &word) {
                        r->m.poke16(at, w);
                    } else {
                        r->m.poke8(at, std::uint8_t(w));
                        r->m.poke8(at + 1, std::uint8_t(w >> 8));
                    }
                }
                jumped[r == &bytes] = r->m.now() - start > 8 * (r == &word ? 2 : 3) * r->m.cost().memory;
            }
            EXPECT_EQ(jumped[0], jumped[1]) << c.name << " at " << std::hex << at.seg << ":" << at.off;
        }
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
