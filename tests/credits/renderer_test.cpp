// The ball and big-letter renderer on the mode 13h frame buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "credits/credits_loop.h"
#include "credits/font8x8.h"
#include "credits/renderer.h"
#include "fixture.h"
#include "platform/rom/rom_data.h"
#include "tests/support/window_recorder.h"

namespace {

using credits_test::Screen;

// The columns drawn in each row of the ball's box, as first..last ranges.
struct Span {
    int first, last;
};
const std::vector<std::vector<Span>> kBallRows = {
    {},
    {{5, 10}},
    {{3, 12}},
    {{2, 4}, {6, 13}},
    {{2, 3}, {6, 13}},
    {{1, 2}, {5, 14}},
    {{1, 2}, {4, 14}},
    {{1, 14}},
    {{1, 14}},
    {{1, 14}},
    {{1, 14}},
    {{2, 13}},
    {{2, 13}},
    {{3, 12}},
    {{5, 10}},
    {},
};

bool BallPixel(int r, int c) {
    for (const Span& s : kBallRows[r])
        if (c >= s.first && c <= s.last) return true;
    return false;
}

TEST(Renderer, BallIsTheMaskInColourOneAndNothingElse) {
    Screen s;
    credits::DrawBall(100, 40);
    int drawn = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool inBall = x >= 100 && x < 116 && y >= 40 && y < 56 && BallPixel(y - 40, x - 100);
            ASSERT_EQ(s.pixel(x, y), inBall ? 1 : 0) << "pixel " << x << "," << y;
            drawn += inBall;
        }
    EXPECT_EQ(drawn, 158);
}

// The stores a drawing operation makes, seen by a recording window, on a PC
// whose every memory access costs 1 us: bytes written, bytes read, and the
// time taken (one access: a byte store, or a word store of two pixels).
struct Stores {
    int written = 0, read = 0;
    pc::Ticks time = 0;
};
Stores StoresOf(const std::function<void()>& draw) {
    pc::PcSettings settings = credits_test::BareSettings();
    settings.cost.memory = pc::kMicrosecond;
    Screen s(settings);
    testsupport::WindowRecorder window(s.m());
    const pc::Ticks before = s.m().now();
    draw();
    Stores out;
    out.time = s.m().now() - before;
    for (const auto& a : window.log) ++(a.write ? out.written : out.read);
    return out;
}

TEST(Renderer, BallStoresOneBytePerPixel) {
    const Stores st = StoresOf([] { credits::DrawBall(0, 0); });
    EXPECT_EQ(st.written, 158);
    EXPECT_EQ(st.read, 0);
    EXPECT_EQ(st.time, 158 * pc::kMicrosecond);
}

TEST(Renderer, BallBeyondColumn319WrapsToTheNextRow) {
    Screen s;
    credits::DrawBall(310, 50);
    // Row 7 of the box (columns 1 to 14) runs from x 311 to 319 on row 57,
    // and its columns 10 to 14 land at x 0 to 4 of row 58.
    for (int x = 311; x < 320; ++x) EXPECT_EQ(s.pixel(x, 57), 1) << x;
    for (int x = 0; x <= 4; ++x) EXPECT_EQ(s.pixel(x, 58), 1) << x;
    EXPECT_EQ(s.pixel(5, 58), 0);
    // Nothing on the row's own left edge that does not come from the row above.
    EXPECT_EQ(s.pixel(0, 51), 0);  // row 1 reaches column 10 only: x 320 is row 52's x 0
    EXPECT_EQ(s.pixel(0, 52), 1);
}

TEST(Renderer, BallHeightCountsOnlyTheLowEightBitsOfY) {
    Screen a;
    credits::DrawBall(77, 44);
    const auto expected = a.window();
    Screen b;
    credits::DrawBall(77, 300);
    EXPECT_EQ(b.window(), expected);
}

TEST(Renderer, BallBelowTheScreenWrapsInsideTheWindow) {
    Screen s;
    // y 204: the box starts at offset 65290, in the memory the display does
    // not show; its row 1 (columns 5 to 10) wraps to offsets 79 to 84.
    credits::DrawBall(10, 204);
    for (int x = 78; x <= 85; ++x) EXPECT_EQ(s.pixel(x, 0), x >= 79 && x <= 84 ? 1 : 0) << x;
    EXPECT_EQ(s.at(65290 + 320 * 0 + 5), 0);  // row 0 of the box is never drawn
}

TEST(Renderer, EraseClearsTheWholeBoxWithItsMargin) {
    Screen s;
    s.fill(9);
    credits::DrawBall(130, 106);
    credits::EraseBall(130, 106);
    for (int y = 105; y <= 122; ++y)
        for (int x = 129; x <= 146; ++x) {
            const bool inBox = x >= 130 && x <= 145 && y >= 106 && y <= 121;
            EXPECT_EQ(s.pixel(x, y), inBox ? 0 : 9) << x << "," << y;
        }
}

TEST(Renderer, EraseStoresTwoPixelsAtATime) {
    const Stores st = StoresOf([] { credits::EraseBall(0, 0); });
    EXPECT_EQ(st.written, 256);
    EXPECT_EQ(st.read, 0);
    EXPECT_EQ(st.time, 128 * pc::kMicrosecond);
}

TEST(Renderer, BackgroundShowsThroughTheGapAndTheCorners) {
    Screen s;
    s.fill(7);
    credits::DrawBall(20, 20);
    int background = 0;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            EXPECT_EQ(s.pixel(20 + c, 20 + r), BallPixel(r, c) ? 1 : 7) << c << "," << r;
            background += !BallPixel(r, c);
        }
    EXPECT_EQ(background, 256 - 158);
    // The six-pixel gap inside the ball.
    for (auto [c, r] : {std::pair{5, 3}, {4, 4}, {5, 4}, {3, 5}, {4, 5}, {3, 6}}) EXPECT_EQ(s.pixel(20 + c, 20 + r), 7);
}

TEST(Renderer, WordAreaClearLeavesRowsAboveAndTheHiddenMemory) {
    Screen s;
    s.fill(5);
    credits::ClearWordArea();
    const Stores st = StoresOf([] { credits::ClearWordArea(); });
    EXPECT_EQ(st.written, 25600);
    EXPECT_EQ(st.read, 0);
    EXPECT_EQ(st.time, 12800 * pc::kMicrosecond);
    for (std::uint32_t i = 0; i < 0x10000; ++i) {
        const bool cleared = i >= 38400 && i < 64000;
        ASSERT_EQ(s.at(std::uint16_t(i)), cleared ? 0 : 5) << i;
    }
}

// The big letter as the union of balls at the glyph's set bits.
std::vector<std::uint8_t> LetterByBalls(std::uint8_t code, const std::uint8_t* glyph, int& balls) {
    Screen s;
    balls = 0;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            if (glyph[8 * code + j] & (0x80 >> i)) {
                credits::DrawBall(std::uint16_t(40 + 8 * i), std::uint16_t(120 + 8 * j));
                ++balls;
            }
    return s.window();
}

TEST(Renderer, LetterIDrawsEighteenBalls) {
    const Stores st = StoresOf([] { credits::DrawBigLetter(40, 120, 'I'); });
    EXPECT_EQ(st.written, 2844);  // 18 balls of 158 pixels
    EXPECT_EQ(st.time, 2844 * pc::kMicrosecond);
    Screen s;
    credits::DrawBigLetter(40, 120, 'I');
    int balls = 0;
    EXPECT_EQ(s.window(), LetterByBalls('I', kVgaFont8x8, balls));
    EXPECT_EQ(balls, 18);
}

TEST(Renderer, SpaceAndCodeZeroDrawNothing) {
    for (std::uint8_t code : {std::uint8_t(0x20), std::uint8_t(0x00)}) {
        Screen s;
        s.fill(3);
        const pc::Ticks before = s.m().now();
        credits::DrawBigLetter(100, 120, code);
        EXPECT_EQ(s.m().now(), before) << int(code);
        EXPECT_EQ(s.window(), std::vector<std::uint8_t>(0x10000, 3)) << int(code);
    }
}

TEST(Renderer, FontIsTheProgramsOwnCopyOfCodePage437) {
    std::ifstream in(DEMO_SOURCE_DIR "/platform/rom/vga-font-8x8.bin", std::ios::binary);
    const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(file.size(), credits::kFont8x8Bytes);
    ASSERT_EQ(CreditsFont8x8_size, credits::kFont8x8Bytes);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), credits::Font8x8));
    EXPECT_NE(static_cast<const void*>(credits::Font8x8), static_cast<const void*>(kVgaFont8x8));
    const unsigned char letterI[8] = {0x78, 0x30, 0x30, 0x30, 0x30, 0x30, 0x78, 0x00};
    EXPECT_EQ(std::memcmp(credits::Font8x8 + 8 * 'I', letterI, 8), 0);
}

TEST(Renderer, LettersDoNotReadTheBiosFont) {
    int balls = 0;
    const auto expected = LetterByBalls('A', kVgaFont8x8, balls);
    Screen s;
    const std::vector<std::uint8_t> blank(2048, 0);
    s.m().loadRom(pc::rom::kFont8x8.linear(), blank.data(), blank.size());
    credits::DrawBigLetter(40, 120, 'A');
    EXPECT_EQ(s.window(), expected);
}

// Every word of the sentence: its letters and their x, for each word index.
struct WordCase {
    std::vector<int> indexes;
    std::vector<std::pair<char, int>> letters;
};
const WordCase kWords[] = {
    {{1, 12, 37}, {{'I', 90}, {'f', 140}}},
    {{2, 13, 38}, {{'y', 0}, {'o', 50}, {'u', 100}, {'\'', 150}, {'r', 200}, {'e', 250}}},
    {{3, 14, 39}, {{'a', 0}, {'l', 60}, {'a', 105}, {'m', 155}, {'e', 205}, {'r', 255}}},
    {{4, 15, 40}, {{'a', 75}, {'n', 125}, {'d', 175}}},
    {{5, 16, 41}, {{'y', 60}, {'a', 125}, {'\'', 180}}},
    {{6, 17, 42}, {{'k', 35}, {'n', 100}, {'o', 150}, {'w', 200}}},
    {{7, 18, 43}, {{'i', 90}, {'t', 140}}},
    {{8, 19, 44}, {{'h', 65}, {'i', 125}, {'t', 175}}},
    {{9, 20, 45}, {{'<', 25}, {'e', 75}, {'s', 125}, {'c', 175}, {'>', 225}}},
    {{10, 11, 21, 22}, {{'c', 30}, {'l', 80}, {'i', 130}, {'c', 180}, {'k', 230}}},
    {{0, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36}, {}},
};

// The word area as the letters make it: a ball of the mask for each set pixel
// of the VGA BIOS's glyph, 8 pixels apart, the letters' boxes at y 120.
std::vector<std::uint8_t> WordByTable(const std::vector<std::pair<char, int>>& letters) {
    std::vector<std::uint8_t> area(320 * 80, 0);
    for (const auto& [letter, x] : letters)
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                if (!(kVgaFont8x8[8 * std::uint8_t(letter) + j] & (0x80 >> i))) continue;
                for (int r = 0; r < 16; ++r)
                    for (int c = 0; c < 16; ++c)
                        if (BallPixel(r, c)) area[(8 * j + r) * 320 + x + 8 * i + c] = 1;
            }
    return area;
}

TEST(Renderer, EveryWordHasItsLettersAtTheirX) {
    int covered = 0;
    for (const WordCase& w : kWords) {
        const auto want = WordByTable(w.letters);
        for (int index : w.indexes) {
            SCOPED_TRACE("word index " + std::to_string(index));
            ++covered;
            Screen s;
            credits::DrawWord(std::int16_t(index));
            std::vector<std::uint8_t> area;
            for (int off = 320 * 120; off < 64000; ++off) area.push_back(s.at(std::uint16_t(off)));
            int above = 0;
            for (int off = 0; off < 320 * 120; ++off) above += s.at(std::uint16_t(off)) != 0;
            EXPECT_EQ(above, 0) << "pixels drawn above the word area";
            if (area == want) continue;
            // The first column that differs tells which letter is off.
            int column = 320;
            for (int k = 0; k < int(area.size()); ++k)
                if (area[k] != want[k]) column = std::min(column, k % 320);
            ADD_FAILURE() << "the word differs from its letters first at column " << column;
        }
    }
    EXPECT_EQ(covered, credits::kWordCount);
}

TEST(Renderer, WordsStayInsideTheWordArea) {
    // No letter of a word uses the font's rightmost column, so the right-most
    // letter (x 255) ends at column 317, and every letter within rows 121-190.
    for (const auto& word : credits::WordTable)
        for (const credits::BigLetter& letter : word)
            for (int j = 0; j < 8; ++j) EXPECT_EQ(credits::GlyphRow(letter.code, j) & 1, 0) << letter.code;
    Screen s;
    s.fill(4);
    for (int i = 0; i < credits::kWordCount; ++i) credits::DrawWord(std::int16_t(i));
    for (std::uint32_t off = 0; off < 0x10000; ++off) {
        const int x = int(off % 320), y = int(off / 320);
        if (s.at(std::uint16_t(off)) == 1) {
            ASSERT_TRUE(y >= 121 && y <= 190 && x <= 317) << x << "," << y;
        }
    }
}

TEST(Renderer, RetraceWaitReturnsAtTheStartOfARetrace) {
    Screen s;
    const std::uint64_t frames = s.pc.vga.framesDone();
    credits::WaitRetraceStart();
    EXPECT_TRUE(s.pc.vga.inVerticalRetrace());
    EXPECT_EQ(s.pc.vga.framesDone(), frames + 1);
    EXPECT_EQ(s.pc.vga.currentLine(), s.pc.vga.timing().vRetraceStart);
}

TEST(Renderer, RetraceWaitInsideARetraceWaitsForTheNextOne) {
    Screen s;
    credits::WaitRetraceStart();
    s.m().spend(10 * pc::kMicrosecond);  // still in the retrace
    ASSERT_TRUE(s.pc.vga.inVerticalRetrace());
    const std::uint64_t frames = s.pc.vga.framesDone();
    const pc::Ticks start = s.m().now();
    credits::WaitRetraceStart();
    EXPECT_EQ(s.pc.vga.framesDone(), frames + 1);
    EXPECT_TRUE(s.pc.vga.inVerticalRetrace());
    const double frameTicks = double(pc::kSecond) / s.pc.vga.timing().refreshHz();
    EXPECT_GT(double(s.m().now() - start), frameTicks - double(20 * pc::kMicrosecond));
}

}  // namespace
