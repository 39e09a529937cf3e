// The credits' main loop: credit lines, words by song position, the ball,
// the keyboard and the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "credits/credits_loop.h"
#include "credits/renderer.h"
#include "fixture.h"

namespace {

using credits_test::BareSettings;
using credits_test::FakeKeyboard;
using credits_test::FakePlayer;
using credits_test::Screen;

pc::PcSettings Redirected() {
    pc::PcSettings s = BareSettings();
    s.stdoutIsTerminal = false;
    return s;
}

// Rows y0..y1 of the screen, whole.
std::vector<std::uint8_t> Rows(Screen& s, int y0, int y1) {
    std::vector<std::uint8_t> rows;
    for (int y = y0; y <= y1; ++y)
        for (int x = 0; x < 320; ++x) rows.push_back(s.pixel(x, y));
    return rows;
}

// The word area as the word alone draws it on a clear screen.
std::vector<std::uint8_t> WordAlone(std::int16_t wordIndex, int y0 = 121) {
    Screen s;
    credits::DrawWord(wordIndex);
    return Rows(s, y0, 199);
}

// The first 15 text cells as the console draws `text` at the top left.
std::vector<std::uint8_t> TextCells(const std::string& text) {
    Screen s;
    for (char c : text) s.pc.videoBios.teletype(std::uint8_t(c), 0x07);
    std::vector<std::uint8_t> cells;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 15 * 8; ++x) cells.push_back(s.pixel(x, y));
    return cells;
}

std::vector<std::uint8_t> TextCells(Screen& s) {
    std::vector<std::uint8_t> cells;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 15 * 8; ++x) cells.push_back(s.pixel(x, y));
    return cells;
}

TEST(BallHeight, BouncesWithPeriod64) {
    struct Case {
        std::uint16_t phase;
        std::int16_t y;
    };
    for (Case c : {Case{0, 80}, Case{1, 78}, Case{25, 30}, Case{26, 32}, Case{63, 106}, Case{64, 80},
                   Case{65535, 106}, Case{32768 + 25, 30}})
        EXPECT_EQ(credits::BallHeight(c.phase), c.y) << c.phase;
}

// The four credit strings, byte for byte: the visible text, then 15 backspaces.
const std::string kBackspaces(15, '\b');
const std::string kLines[4] = {"code: quenbrask" + kBackspaces, "code: tessulo  " + kBackspaces,
                               "music: zamfel " + kBackspaces, "music: ovik   " + kBackspaces};

TEST(CreditLines, CycleOf280PassesWithOneSilentPass) {
    Screen s(Redirected());
    credits::LoopState state;
    credits::StartCredits(state);
    std::vector<int> count(5, 0);  // by line, 4 = nothing written
    std::vector<int> lineOfPass;
    for (int pass = 1; pass <= 281; ++pass) {
        s.out.clear();
        credits::CreditsPass(state);
        int line = 4;
        for (int i = 0; i < 4; ++i)
            if (s.out == kLines[i]) line = i;
        if (line == 4) {
            ASSERT_TRUE(s.out.empty()) << "pass " << pass;
        }
        if (pass <= 280) ++count[line];
        lineOfPass.push_back(line);
    }
    EXPECT_EQ(count, (std::vector<int>{69, 70, 70, 70, 1}));
    EXPECT_EQ(lineOfPass[0], 0);
    EXPECT_EQ(lineOfPass[68], 0);
    EXPECT_EQ(lineOfPass[69], 1);
    EXPECT_EQ(lineOfPass[279], 4);
    EXPECT_EQ(lineOfPass[280], 0);
    // Redirected, nothing of it shows on the screen.
    EXPECT_EQ(TextCells(s), TextCells(""));
}

TEST(CreditLines, ShorterLinesKeepTheFifteenthCell) {
    Screen s;
    credits::LoopState state;
    credits::StartCredits(state);
    // Each pass counts one: a count that stands still fails here, never hangs.
    auto passTo = [&](int pass) {
        for (int guard = 0; state.creditCounter < pass; ++guard) {
            ASSERT_LT(guard, 1000) << "the pass count stands at " << state.creditCounter;
            credits::CreditsPass(state);
        }
    };
    passTo(1);
    EXPECT_EQ(TextCells(s), TextCells("code: quenbrask"));
    passTo(70);
    EXPECT_EQ(TextCells(s), TextCells("code: tessulo  "));
    passTo(140);  // line 3 writes 14 cells; the 15th keeps line 2's space
    EXPECT_EQ(TextCells(s), TextCells("music: zamfel  "));
    passTo(210);
    EXPECT_EQ(TextCells(s), TextCells("music: ovik    "));
    // Every string's backspaces bring the cursor back to the first cell.
    EXPECT_EQ(s.m().rawRead16(pc::bda::at(pc::bda::kCursorPos)), 0);
    EXPECT_EQ(s.out.size(), 69u * 30 + 70 * 30 + 70 * 29 + 1 * 29);
}

TEST(Words, WithoutThePlayerTheFirstPassDrawsIfAndTheBallAt78) {
    Screen s;
    s.fill(0);
    credits::LoopState state;
    credits::StartCredits(state);
    // Something where the first pass's erase box lies (height 80).
    for (int y = 80; y < 96; ++y) s.put(std::uint16_t(130 + 320 * y), 9);
    credits::CreditsPass(state);
    for (int y = 80; y < 96; ++y) EXPECT_EQ(s.pixel(130, y), 0) << y;
    EXPECT_EQ(s.pixel(130 + 5, 78 + 1), 1);  // the ball's top row
    EXPECT_EQ(s.pixel(130 + 5, 78), 0);
    EXPECT_EQ(state.wordIndex, 1);
    EXPECT_EQ(Rows(s, 122, 199), WordAlone(1, 122));
}

TEST(Words, WithoutThePlayerTheWordIndexRunsThrough46Values) {
    Screen s(Redirected());
    credits::LoopState state;
    credits::StartCredits(state);
    for (int pass = 1; pass <= 93; ++pass) {
        credits::CreditsPass(state);
        ASSERT_EQ(state.wordIndex, pass % 46);
        ASSERT_EQ(state.shownWord, state.wordIndex);
        ASSERT_EQ(state.ballPhase, pass);
    }
}

struct PlayedWord {
    std::uint8_t songPosition;
    std::int16_t wordIndex;
};
// Named in test listings by what it is, not by its bytes.
void PrintTo(const PlayedWord& c, std::ostream* os) { *os << "song position " << int(c.songPosition); }

class WordsBySongPosition : public ::testing::TestWithParam<PlayedWord> {};

TEST_P(WordsBySongPosition, ShowTheWordOfThePositionMod46) {
    Screen s(Redirected());
    FakePlayer player(s.m());
    credits::LoopState state;
    credits::StartCredits(state);
    ASSERT_EQ(state.detected, 1);
    player.setTicks(0);  // ball at 80, clear of the word area
    player.setSongPosition(9);  // <esc>: the widest word, over the whole area
    credits::CreditsPass(state);
    player.setSongPosition(GetParam().songPosition);
    credits::CreditsPass(state);
    EXPECT_EQ(state.wordIndex, GetParam().wordIndex);
    EXPECT_EQ(Rows(s, 121, 199), WordAlone(GetParam().wordIndex));
}

INSTANTIATE_TEST_SUITE_P(Positions, WordsBySongPosition,
                         ::testing::Values(PlayedWord{46, 0}, PlayedWord{47, 1}, PlayedWord{255, 25},
                                           PlayedWord{3, 3}, PlayedWord{14, 14}, PlayedWord{22, 22},
                                           PlayedWord{23, 23}, PlayedWord{45, 45}, PlayedWord{0, 0}));

TEST(Words, TheAreaIsClearedOnlyWhenTheWordChanges) {
    Screen s(Redirected());
    FakePlayer player(s.m());
    credits::LoopState state;
    credits::StartCredits(state);
    player.setSongPosition(7);
    credits::CreditsPass(state);
    s.put(198 * 320 + 2, 9);  // a mark in the word area, outside the word
    credits::CreditsPass(state);
    EXPECT_EQ(s.pixel(2, 198), 9) << "the same word: no clear";
    player.setSongPosition(30);  // no word
    credits::CreditsPass(state);
    EXPECT_EQ(s.pixel(2, 198), 0);
    EXPECT_EQ(Rows(s, 121, 199), std::vector<std::uint8_t>(79 * 320, 0));
    credits::CreditsPass(state);
    EXPECT_EQ(Rows(s, 121, 199), std::vector<std::uint8_t>(79 * 320, 0));
}

TEST(Ball, TheLowestEraseBoxLeavesNoGapInTheWord) {
    Screen s(Redirected());
    FakePlayer player(s.m());
    credits::LoopState state;
    credits::StartCredits(state);
    player.setTicks(63);  // height 106: the box covers rows 120 and 121
    player.setSongPosition(1);  // If: I at 90..160 reaches columns 130-145
    credits::CreditsPass(state);
    credits::CreditsPass(state);
    EXPECT_EQ(Rows(s, 121, 199), WordAlone(1));
    // The ball's bottom row (row 14 of the box: columns 5-10) stands in row 120.
    for (int x = 135; x <= 140; ++x) EXPECT_EQ(s.pixel(x, 120), 1) << x;
    // A change of word clears the area, and row 120 with it, in that frame.
    player.setSongPosition(2);
    credits::CreditsPass(state);
    for (int x = 135; x <= 140; ++x) EXPECT_EQ(s.pixel(x, 120), 0) << x;
}

TEST(StartUp, WithThePlayerRestartsTheMusicAndTakesThePhaseFromTheTicks) {
    Screen s(Redirected());
    FakePlayer player(s.m());
    player.setTicks(0x12340019);
    credits::LoopState state;
    credits::StartCredits(state);
    EXPECT_EQ(s.pc.videoBios.mode(), 0x13);
    EXPECT_EQ(state.detected, 1);
    EXPECT_EQ(player.codes, (std::vector<std::uint16_t>{3, 0}));
    EXPECT_EQ(state.ballPhase, 0x0019);
    player.setTicks(0x0001003F);
    credits::CreditsPass(state);
    EXPECT_EQ(state.ballPhase, 0x003F);
    EXPECT_EQ(player.codes.size(), 2u) << "the loop sends no commands";
}

TEST(StartUp, WithoutThePlayerNothingIsSent) {
    Screen s(Redirected());
    FakePlayer player(s.m(), std::uint16_t(credits::kAnswerBx + 1));
    credits::LoopState state;
    credits::StartCredits(state);
    credits::CreditsPass(state);
    EXPECT_EQ(state.detected, 0);
    EXPECT_TRUE(player.codes.empty());
    EXPECT_EQ(state.ballPhase, 1);
}

// Whole runs of the program with a scripted keyboard.
struct Run : ::testing::Test {
    Screen s{Redirected()};
    FakeKeyboard keys{s.m()};
    int passes() const { return int(s.out.size() / 30); }  // within the first 69 passes
    double frame() const { return double(pc::kSecond) / 70.086; }
};

TEST_F(Run, EscapeOnTheFirstPassEndsAfterOnePass) {
    keys.key(0x01, 0x1B);
    EXPECT_EQ(credits_test::RunCredits(s.m()), 0);
    EXPECT_EQ(s.out, credits::CreditLines[0]);
    EXPECT_EQ(keys.portReads, 1);
    EXPECT_EQ(keys.biosCalls, std::vector<std::uint16_t>{0x0000});
    EXPECT_TRUE(keys.buffer.empty());
    EXPECT_EQ(s.pc.videoBios.mode(), 0x03);
}

TEST_F(Run, AnEscapeReleasedBetweenTwoReadsIsNotSeen) {
    // Released 1 ms after it went down, between two passes' reads.
    keys.press(pc::Ticks(10.5 * frame()), pc::kMillisecond, 0x01, 0x1B);
    keys.press(pc::Ticks(20.5 * frame()), pc::Ticks(0.1 * double(pc::kSecond)), 0x1E, 'a');
    keys.press(pc::Ticks(30.5 * frame()), pc::Ticks(0.1 * double(pc::kSecond)), 0x01, 0x1B);
    EXPECT_EQ(credits_test::RunCredits(s.m()), 0);
    EXPECT_GE(passes(), 30);
    EXPECT_LE(passes(), 32);
    EXPECT_EQ(keys.portReads, passes());
}

TEST_F(Run, KeysPressedDuringTheLoopStayBuffered) {
    keys.press(pc::Ticks(3.5 * frame()), pc::kMillisecond, 0x1E, 'a');
    keys.press(pc::Ticks(4.5 * frame()), pc::kMillisecond, 0x30, 'b');
    keys.press(pc::Ticks(6.5 * frame()), pc::Ticks(0.1 * double(pc::kSecond)), 0x01, 0x1B);
    EXPECT_EQ(credits_test::RunCredits(s.m()), 0);
    EXPECT_EQ(keys.biosCalls, std::vector<std::uint16_t>{0x0000});
    EXPECT_EQ(keys.buffer, (std::deque<std::uint16_t>{0x3062, 0x011B}));
}

}  // namespace
