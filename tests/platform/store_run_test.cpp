// String stores (REP MOVSB, REP STOSW) are accounted a run at a time: the same
// stores at the same virtual times, with the same frames and the same memory
// seen by every event on the way, as the loops of single stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/rig.h"

namespace {

using pctest::Rig;

struct Case {
    const char* what;
    bool tweaked;      // unchained 360x480, else chain-4 mode 13h
    bool rendering;    // frames drawn: the store window closes at every line to draw
    std::uint16_t seg, off;
    std::uint32_t count;  // bytes, words, or spans
    // REP MOVSB, REP STOSW, REP STOSB; Spans: short REP STOSBs of 1 to 9
    // bytes that overlap, every other one storing what is there already;
    // Table: a table of spans of 0 to 10 bytes from one base (REP STOSB over
    // each), three times: the same bytes at the same place (which changes
    // nothing), two bytes on, and another byte.
    enum Kind { Bytes, Words, Fill, Spans, Table } kind;
    std::uint8_t mapMask = 0x0F;  // unchained: the planes the stores go into
    // Bytes: the same bytes again from 5 bytes on, over the first ones (some
    // offsets take the byte they hold, some another).
    bool again = false;
};

// What a run leaves: the clock, what each event saw, the frames, the memory
// and its change numbers.
struct Outcome {
    pc::Ticks now = 0;
    std::vector<std::string> events;
    std::vector<std::vector<std::uint8_t>> pictures;
    std::vector<std::uint8_t> planes, ram;
    std::vector<pc::ChangeNumber> changes;
    bool operator==(const Outcome&) const = default;
};

std::uint8_t spanByte(std::uint32_t i) { return i % 3 == 1 ? 0x00 : std::uint8_t(0x41 + i % 4); }

// The table's spans: rows of a shape 320 bytes apart, a few bytes along.
std::vector<pc::StoreSpan> spanTable(std::uint32_t count) {
    std::vector<pc::StoreSpan> spans(count);
    for (std::uint32_t i = 0; i < count; ++i)
        spans[i] = pc::StoreSpan{std::uint16_t(7 * i + 320 * (i % 5)), std::uint16_t(i % 11)};
    return spans;
}
struct TableFill {
    int shift;
    std::uint8_t v;
};
constexpr TableFill kTableFills[] = {{0, 0xC3}, {0, 0xC3}, {2, 0xC3}, {1, 0x00}};

Outcome run(const Case& c, bool asRun) {
    Rig rig;
    if (c.rendering) rig.render();
    if (c.tweaked) {
        rig.setTweaked();
        rig.m.out16(0x3C4, std::uint16_t(c.mapMask << 8 | 0x02));
    } else {
        rig.setMode(0x13);
    }
    Outcome out;
    const pc::FarPtr at{c.seg, c.off};
    // Events at awkward times, each looking at the memory the stores reach.
    const pc::Ticks from = rig.m.now();
    for (int i = 1; i <= 40; ++i) {
        rig.m.schedule(from + i * 137 * pc::kMicrosecond + i * 7, [&rig, &out, at, i] {
            const std::uint32_t probe = at.linear() + std::uint32_t(i) * 211;
            out.events.push_back(std::to_string(rig.m.now()) + ":" + std::to_string(rig.vga.planeByte(i & 3, std::uint16_t(probe))) +
                                 ":" + std::to_string(rig.m.rawRead8(0x20000 + std::uint32_t(i) * 97)));
        });
    }
    std::vector<std::uint8_t> bytes(c.count);
    for (std::uint32_t i = 0; i < c.count; ++i) bytes[i] = std::uint8_t(i * 7 / 5 + (i >> 9));
    const std::uint16_t word = 0x5A3C;
    const std::uint8_t fill = 0xC3;
    if (asRun) {
        switch (c.kind) {
            case Case::Bytes:
                rig.m.pokeRun8(at, bytes.data(), c.count);
                if (c.again) rig.m.pokeRun8(at + 5, bytes.data(), c.count);
                break;
            case Case::Words: rig.m.fillRun16(at, word, c.count); break;
            case Case::Fill: rig.m.fillRun8(at, fill, c.count); break;
            case Case::Spans:
                for (std::uint32_t i = 0; i < c.count; ++i) rig.m.fillRun8(at + std::uint16_t(5 * i), spanByte(i), 1 + i % 9);
                break;
            case Case::Table: {
                const std::vector<pc::StoreSpan> spans = spanTable(c.count);
                for (const TableFill& f : kTableFills) rig.m.fillSpans8(at + f.shift, spans.data(), c.count, f.v);
                break;
            }
        }
    } else if (c.kind == Case::Table) {
        const std::vector<pc::StoreSpan> spans = spanTable(c.count);
        for (const TableFill& f : kTableFills)
            for (const pc::StoreSpan& s : spans)
                for (std::uint32_t j = 0; j < s.length; ++j) rig.m.poke8(at + f.shift + s.offset + int(j), f.v);
    } else if (c.kind == Case::Spans) {
        for (std::uint32_t i = 0; i < c.count; ++i)
            for (std::uint32_t j = 0; j < 1 + i % 9; ++j) rig.m.poke8(at + std::uint16_t(5 * i + j), spanByte(i));
    } else {
        for (std::uint32_t i = 0; i < c.count; ++i) {
            switch (c.kind) {
                case Case::Bytes: rig.m.poke8(at + std::uint16_t(i), bytes[i]); break;
                case Case::Words: rig.m.poke16(at + std::uint16_t(2 * i), word); break;
                case Case::Fill: rig.m.poke8(at + std::uint16_t(i), fill); break;
                case Case::Spans:
                case Case::Table: break;
            }
        }
        if (c.kind == Case::Bytes && c.again)
            for (std::uint32_t i = 0; i < c.count; ++i) rig.m.poke8(at + std::uint16_t(5 + i), bytes[i]);
    }
    rig.m.spend(2 * pc::kMillisecond);  // the rest of the events, and a frame end or two
    out.now = rig.m.now();
    out.pictures = rig.pictures;
    for (int p = 0; p < 4; ++p)
        for (int o = 0; o < 0x10000; ++o) out.planes.push_back(rig.vga.planeByte(p, std::uint16_t(o)));
    for (std::uint32_t a = 0x20000; a < 0x30000; ++a) out.ram.push_back(rig.m.rawRead8(a));
    out.changes.push_back(rig.vga.lastChange());
    for (int b = 0; b < pc::Vga::kPlaneSize >> pc::vram::kBlockShift; ++b) out.changes.push_back(rig.vga.blockChange(b));
    return out;
}

TEST(StoreRuns, DoWhatTheirLoopsOfSingleStoresDo) {
    const Case cases[] = {
        {"mode 13h bytes, frames drawn", false, true, 0xA000, 100, 30000, Case::Bytes},
        {"mode 13h bytes, no frames", false, false, 0xA000, 100, 30000, Case::Bytes},
        {"mode 13h words, frames drawn", false, true, 0xA000, 38400, 12800, Case::Words},
        {"unchained bytes, frames drawn", true, true, 0xA000, 9450, 20000, Case::Bytes},
        {"unchained words, no frames", true, false, 0xA000, 0, 20000, Case::Words},
        {"bytes past the end of the segment wrap inside it", false, true, 0xA000, 0xFF00, 600, Case::Bytes},
        {"words across the end of the segment", true, true, 0xA000, 0xFFF1, 300, Case::Words},
        {"bytes into RAM", false, true, 0x2000, 10, 5000, Case::Bytes},
        {"words into RAM", false, false, 0x2000, 0xFFF0, 50, Case::Words},
        {"bytes that start below the window", false, true, 0x9FF0, 0xFF00, 4000, Case::Bytes},
        // Round the segment and back while the raster draws: stores meet the
        // lines being drawn.
        {"mode 13h fill from an odd address, frames drawn", false, true, 0xA000, 38401, 25599, Case::Fill},
        {"mode 13h fill, three times round", false, true, 0xA000, 3, 3 * 0x10000 + 7, Case::Fill},
        {"mode 13h short fills", false, true, 0xA000, 0xFFFE, 9, Case::Fill},
        {"unchained fill", true, true, 0xA000, 17, 30000, Case::Fill},
        {"mode 13h short fills at every alignment, frames drawn", false, true, 0xA000, 38400, 4000, Case::Spans},
        {"mode 13h short fills, no frames", false, false, 0xA000, 1, 4000, Case::Spans},
        {"mode 13h short fills round the end of the segment", false, true, 0xA000, 0xFF00, 200, Case::Spans},
        {"unchained short fills", true, true, 0xA000, 3, 4000, Case::Spans},
        {"mode 13h table of spans, frames drawn", false, true, 0xA000, 38403, 3000, Case::Table},
        {"mode 13h table of spans, no frames", false, false, 0xA000, 2, 3000, Case::Table},
        {"mode 13h table of spans round the end of the segment", false, true, 0xA000, 0xFE00, 400, Case::Table},
        {"table of spans from below the window", false, true, 0x9FF0, 0xFF00, 2000, Case::Table},
        {"table of spans into RAM", false, true, 0x2000, 0xFF00, 2000, Case::Table},
        {"unchained table of spans", true, true, 0xA000, 5, 3000, Case::Table},
        {"mode 13h bytes, three times round", false, true, 0xA000, 0, 3 * 0x10000 + 123, Case::Bytes},
        {"unchained bytes, three times round", true, true, 0xA000, 0, 3 * 0x10000 + 123, Case::Bytes},
        {"unchained bytes over themselves, frames drawn", true, true, 0xA000, 9451, 20000, Case::Bytes, 0x0F, true},
        {"unchained bytes over themselves, no frames", true, false, 0xA000, 3, 20000, Case::Bytes, 0x0F, true},
        {"unchained bytes into two planes, over themselves", true, true, 0xA000, 9450, 20000, Case::Bytes, 0x0A, true},
        {"unchained bytes into one plane, no frames", true, false, 0xA000, 7, 5000, Case::Bytes, 0x04, true},
        {"unchained fill into three planes", true, true, 0xA000, 17, 30000, Case::Fill, 0x0B},
    };
    // Every path of the vector unit the processor has (the unchained runs'
    // differ between the portable one and the others).
    const pc::StorePath was = pc::StoreWindow::path();
    for (const pc::StorePath path : {pc::StorePath::Avx512, pc::StorePath::Avx2, pc::StorePath::Portable}) {
        if (!pc::StoreWindow::available(path)) continue;
        pc::StoreWindow::usePath(path);
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + " (path " + std::to_string(int(path)) + ")";
            const Outcome loop = run(c, false), runs = run(c, true);
            EXPECT_EQ(runs.now, loop.now) << what;
            EXPECT_EQ(runs.events, loop.events) << what;
            EXPECT_EQ(runs.pictures.size(), loop.pictures.size()) << what;
            EXPECT_TRUE(runs.pictures == loop.pictures) << what;
            EXPECT_TRUE(runs.planes == loop.planes) << what;
            EXPECT_TRUE(runs.ram == loop.ram) << what;
            EXPECT_TRUE(runs.changes == loop.changes) << what;
            EXPECT_FALSE(loop.events.empty()) << what;
        }
    }
    pc::StoreWindow::usePath(was);
}

// A table of spans drawn again at the same place with the same byte changes
// nothing only while nothing has changed its bytes or the card's stores since:
// between draws of one table, something else happens; the next draw must
// leave what a REP STOSB over each span leaves.
TEST(StoreRuns, ATableOfSpansDrawnAgainStoresWhatChangedSince) {
    // Rows 320 apart from offset 1000: 1000-1003, 1320-1325, 1641-1643.
    constexpr std::uint16_t kBase = 1000;
    constexpr std::uint8_t kV = 0x2A;
    struct Expect {
        std::uint16_t off;
        std::uint8_t v;
    };
    struct Between {
        const char* what;
        void (*act)(Rig&, std::vector<pc::StoreSpan>&);
        std::vector<Expect> expect;  // bytes after the second draw (the rest of the table: kV)
        std::uint32_t accesses;      // the second draw's stores
    };
    const std::vector<Between> cases = {
        {"nothing", [](Rig&, std::vector<pc::StoreSpan>&) {}, {{999, 0}, {1004, 0}, {1326, 0}}, 13},
        {"a store into a span", [](Rig& r, std::vector<pc::StoreSpan>&) { r.poke(1321, 0x05); }, {{1321, kV}}, 13},
        {"a store next to a span, in its block",
         [](Rig& r, std::vector<pc::StoreSpan>&) { r.poke(1004, 0x07); }, {{1004, 0x07}}, 13},
        {"a store without cost into a span",
         [](Rig& r, std::vector<pc::StoreSpan>&) { r.m.rawWrite8(0xA0000 + 1642, 0x09); }, {{1642, kV}}, 13},
        {"an erase over part of a span",
         [](Rig& r, std::vector<pc::StoreSpan>&) { r.m.fillRun16(pc::FarPtr{0xA000, 1318}, 0x0000, 4); },
         {{1318, 0}, {1319, 0}, {1320, kV}, {1325, kV}}, 13},
        {"the mode set again, memory cleared", [](Rig& r, std::vector<pc::StoreSpan>&) { r.setMode(0x13); },
         {{1000, kV}, {1004, 0}, {1643, kV}}, 13},
        {"text mode and back, memory kept, a character written",
         [](Rig& r, std::vector<pc::StoreSpan>&) {
             r.setMode(0x03);
             // B800:03E8 is plane 0's offset 1000 in the odd/even text window.
             r.m.poke8(pc::FarPtr{0xB800, 1000}, 0x11);
             r.setMode(0x93);
         },
         {{1000, kV}}, 13},
        // Write mode 2 left on: the card stores the planes of the byte's low
        // four bits (1010b: planes 1 and 3), each address its own plane.
        {"write mode 2 left on", [](Rig& r, std::vector<pc::StoreSpan>&) { r.gc(5, 0x02); },
         {{1000, 0x00}, {1001, 0xFF}, {1002, 0x00}, {1003, 0xFF}, {1320, 0x00}, {1321, 0xFF}, {1322, 0x00},
          {1323, 0xFF}, {1324, 0x00}, {1325, 0xFF}, {1641, 0xFF},
          {1642, 0x00}, {1643, 0xFF}},
         13},
        {"write mode 2 and back, a store between",
         [](Rig& r, std::vector<pc::StoreSpan>&) {
             r.gc(5, 0x02);
             r.poke(1001, 0x00);
             r.gc(5, 0x00);
         },
         {{1001, kV}}, 13},
        // REP STOSWs and tables that change memory are noted by the machine:
        // clear of the table they leave it as it was, over it or with any other
        // change between they do not.
        {"an erase elsewhere",
         [](Rig& r, std::vector<pc::StoreSpan>&) { r.m.fillRun16(pc::FarPtr{0xA000, 5000}, 0x0101, 4); },
         {{5000, 0x01}, {5007, 0x01}}, 13},
        {"an erase elsewhere, then a store into a span",
         [](Rig& r, std::vector<pc::StoreSpan>&) {
             r.m.fillRun16(pc::FarPtr{0xA000, 5000}, 0x0101, 4);
             r.poke(1321, 0x05);
         },
         {{1321, kV}, {5000, 0x01}}, 13},
        {"a store into a span, then an erase elsewhere",
         [](Rig& r, std::vector<pc::StoreSpan>&) {
             r.poke(1321, 0x05);
             r.m.fillRun16(pc::FarPtr{0xA000, 5000}, 0x0101, 4);
         },
         {{1321, kV}, {5000, 0x01}}, 13},
        {"an erase elsewhere, then one over part of a span",
         [](Rig& r, std::vector<pc::StoreSpan>&) {
             r.m.fillRun16(pc::FarPtr{0xA000, 5000}, 0x0101, 4);
             r.m.fillRun16(pc::FarPtr{0xA000, 1318}, 0x0000, 4);
         },
         {{1318, 0}, {1319, 0}, {1320, kV}, {1325, kV}}, 13},
        {"another table drawn over a span",
         [](Rig& r, std::vector<pc::StoreSpan>&) {
             const pc::StoreSpan other[] = {{0, 2}, {1, 2}};
             r.m.fillSpans8(pc::FarPtr{0xA000, 1322}, other, 2, 0x33);
         },
         {{1322, kV}, {1323, kV}, {1324, kV}}, 13},
        {"the table found as it was, then a store into a span, then an erase elsewhere",
         [](Rig& r, std::vector<pc::StoreSpan>& spans) {
             r.m.fillRun16(pc::FarPtr{0xA000, 5000}, 0x0101, 4);
             r.m.fillSpans8(pc::FarPtr{0xA000, kBase}, spans.data(), std::uint32_t(spans.size()), kV);
             r.poke(1321, 0x05);
             r.m.fillRun16(pc::FarPtr{0xA000, 6000}, 0x0202, 4);
         },
         {{1321, kV}, {6000, 0x02}}, 13},
        {"the table changed where it lies",
         [](Rig&, std::vector<pc::StoreSpan>& spans) { spans[1].length = 8; }, {{1326, kV}, {1327, kV}, {1328, 0}},
         15},
    };
    for (const Between& c : cases) {
        Rig rig;
        rig.setMode(0x13);
        std::vector<pc::StoreSpan> spans = {{0, 4}, {320, 6}, {641, 3}};
        const pc::FarPtr at{0xA000, kBase};
        // Drawn twice: the second finds its bytes there already.
        rig.m.fillSpans8(at, spans.data(), std::uint32_t(spans.size()), kV);
        rig.m.fillSpans8(at, spans.data(), std::uint32_t(spans.size()), kV);
        c.act(rig, spans);
        const pc::Ticks before = rig.m.now();
        rig.m.fillSpans8(at, spans.data(), std::uint32_t(spans.size()), kV);
        EXPECT_EQ(rig.m.now() - before, pc::Ticks(c.accesses) * rig.m.cost().memory) << c.what;
        const auto byteAt = [&rig](std::uint32_t a) { return rig.vga.planeByte(int(a & 3), std::uint16_t(a & ~3u)); };
        for (const pc::StoreSpan& s : spans)
            for (std::uint32_t j = 0; j < s.length; ++j) {
                const std::uint32_t a = kBase + s.offset + j;
                bool listed = false;
                for (const Expect& e : c.expect) listed |= e.off == a;
                if (!listed) {
                    EXPECT_EQ(byteAt(a), kV) << c.what << " at " << a;
                }
            }
        for (const Expect& e : c.expect) EXPECT_EQ(byteAt(e.off), e.v) << c.what << " at " << e.off;
    }
}

}  // namespace
