// The credits' player client against a stand-in player whose block, id
// string and command routine the tests control.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "credits/player_client.h"
#include "fixture.h"
#include "tests/support/window_recorder.h"

namespace {

using credits_test::FakePlayer;
using credits_test::Screen;
namespace block = credits::block;

// Checks how the player client finds a player, sends it commands, waits on it and reads its memory
// block. DetectPlayer must run first, because it fills the client's globals (presence, id, block
// and entry) that the later calls work from. Data reaches the client as bytes the tests plant in
// the block, and control comes back through onCommand, which the fake runs after logging a code. A
// fake's counters and flags therefore move only when a test moves them, which makes the number of
// commands in a wait exact. The last test runs the one wait whose length is real time against the
// PC's resident player.
struct Detected : ::testing::Test {
    Screen s;
    // Declared after the screen because it is built on the screen's machine and must be destroyed
    // before it.
    FakePlayer player{s.m()};
    // A fatal failure here keeps the test body from running, so the tests on this fixture can rely
    // on a detected player.
    void SetUp() override { ASSERT_EQ(credits::DetectPlayer(), 1); }
};

TEST(PlayerClient, DetectionFindsTheBlockAndTheEntryAndClearsTwoBytes) {
    Screen s;
    FakePlayer player(s.m());
    player.setByte(block::kCleared1, 0xAA);
    player.setByte(block::kCleared2, 0xBB);
    // Two more bytes get values of their own, to catch a clear that is too wide or lands beside
    // its target.
    player.setByte(0x1AC, 0xCC);
    player.setByte(0x1AF, 0xDD);
    EXPECT_EQ(credits::DetectPlayer(), 1);
    EXPECT_EQ(credits::PlayerPresent, 1);
    EXPECT_EQ(credits::PlayerId, FakePlayer::kId);
    EXPECT_EQ(credits::PlayerBlock, FakePlayer::kBlock);
    EXPECT_EQ(credits::PlayerEntry, FakePlayer::kEntry);
    EXPECT_EQ(player.byte(block::kCleared1), 0);
    EXPECT_EQ(player.byte(block::kCleared2), 0);
    EXPECT_EQ(player.byte(0x1AC), 0xCC);
    EXPECT_EQ(player.byte(0x1AF), 0xDD);
    // Detection only asks and clears; it must not send a command, which could disturb music
    // already playing.
    EXPECT_TRUE(player.codes.empty());
}

// Answers that do not count as a player.
struct WrongAnswer {
    const char* what;
    // The registers as the multiplex call returns them; only 0 in AX together with kAnswerBx and
    // kAnswerCx counts as a player.
    std::uint16_t ax, bx, cx;
};
// Named in test listings by what it is, not by its bytes.
void PrintTo(const WrongAnswer& c, std::ostream* os) { *os << c.what; }

class NoPlayer : public ::testing::TestWithParam<WrongAnswer> {};

// The block is present and filled although the answer is wrong, so a client that ignored the
// answer would show it by reading or changing these bytes.
TEST_P(NoPlayer, GivesZerosAndSkipsEverything) {
    Screen s;
    // The fake takes BX and CX before AX, unlike the order of the fields in WrongAnswer.
    FakePlayer player(s.m(), GetParam().bx, GetParam().cx, GetParam().ax);
    player.setTicks(1234);
    player.setSongPosition(7);
    player.setByte(block::kCleared1, 0xAA);
    // With both bytes 0, a client that believed in the player would post a message for offset 0x10
    // and then wait on 0x11 without end.
    player.setByte(0x10, 0);
    player.setByte(0x11, 0);

    EXPECT_EQ(credits::DetectPlayer(), 0);
    EXPECT_EQ(credits::PlayerPresent, 0);
    EXPECT_TRUE(credits::PlayerBlock.isNull());
    EXPECT_TRUE(credits::PlayerId.isNull());
    EXPECT_EQ(player.byte(block::kCleared1), 0xAA);

    EXPECT_EQ(credits::PlayerTicks(), 0u);
    EXPECT_EQ(credits::PlayerSongPosition(), 0);
    credits::PlayerCommand(credits::kPlay);
    // The waits return at once: these would never end with a player.
    credits::Wait25Ticks();
    credits::WaitTicks(60000);
    credits::WaitPlayerFlag(0x10, 1, 2);
    credits::PostPlayerMessage(1, 2);
    EXPECT_TRUE(player.codes.empty());
    // Wait25Ticks sets the counter to 0 when a player is there, so an unchanged 1234 shows that it
    // skipped that too.
    EXPECT_EQ(player.ticks(), 1234u);
    EXPECT_EQ(player.byte(block::kMessageFlag), 0);

    // Starting from all ones proves that the zeros are written by the call and not left over.
    std::uint16_t word = 0xFFFF;
    std::uint8_t b2 = 0xFF, b3 = 0xFF;
    credits::GetChannelRecord(0, word, b2, b3);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(b2, 0);
    EXPECT_EQ(b3, 0);

    std::array<char, 128> id;
    id.fill('Z');
    credits::GetPlayerId(id);
    EXPECT_EQ(id[0], 0);
}

// Each of the last three cases spoils one register and leaves the other two right. The CX case
// differs only in its high byte, so a comparison of CL alone would fail here.
INSTANTIATE_TEST_SUITE_P(Answers, NoPlayer,
                         ::testing::Values(WrongAnswer{"nothing installed", credits::kRequestAx, credits::kRequestBx,
                                                       credits::kRequestCx},
                                           WrongAnswer{"AX not 0", 0x0001, credits::kAnswerBx, credits::kAnswerCx},
                                           WrongAnswer{"BX wrong", 0, std::uint16_t(credits::kAnswerBx ^ 1),
                                                       credits::kAnswerCx},
                                           WrongAnswer{"CX wrong", 0, credits::kAnswerBx,
                                                       std::uint16_t(credits::kAnswerCx ^ 0x100)}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the spaces go: "AX not 0" becomes "AXnot0". The shortened
                             // names must stay unique.
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// An IRET changes none of the request registers, so the client gets its own question back and must
// not take it for an answer.
TEST(PlayerClient, NoServiceOnTheMultiplexInterruptMeansNoPlayer) {
    Screen s;  // every vector leads to the BIOS's IRET
    EXPECT_EQ(credits::DetectPlayer(), 0);
    EXPECT_TRUE(credits::PlayerBlock.isNull());
    std::array<char, 128> id;
    id.fill('Z');
    credits::GetPlayerId(id);
    EXPECT_EQ(id[0], 0);
}

TEST_F(Detected, CommandsGoToTheRegisterFormWithTheCodeInAx) {
    credits::PlayerCommand(3);
    credits::PlayerCommand(0);
    credits::PlayerCommand(2);
    EXPECT_EQ(player.codes, (std::vector<std::uint16_t>{3, 0, 2}));
    // One word left behind per call would bring this down to 0xFFF8 after the three commands.
    EXPECT_EQ(s.m().stackPointer().off, 0xFFFE);  // the stack stays balanced
}

// Both values have their top bit set, so a signed or shortened read would give a different number.
TEST_F(Detected, TicksAndSongPositionAreReadAtFullWidth) {
    player.setTicks(0x89ABCDEF);
    player.setSongPosition(0xFF);
    EXPECT_EQ(credits::PlayerTicks(), 0x89ABCDEFu);
    EXPECT_EQ(credits::PlayerSongPosition(), 255);
}

// The wait aims at start plus half of count, in 32 bits. It sends command 2 before each test of
// the counter, so even a count of 0 costs one command.
struct TickWait {
    std::uint32_t start;
    std::uint16_t count;
    int perCommand;  // how the counter moves with each command 2
    std::size_t commands;
};
// Named in test listings by what it is, not by its bytes.
void PrintTo(const TickWait& c, std::ostream* os) { *os << "start " << c.start << ", count " << c.count << ", " << c.perCommand << " per command"; }

class WaitTicksCases : public ::testing::TestWithParam<TickWait> {};

TEST_P(WaitTicksCases, SendsTheServiceCodeUntilTheTargetIsReached) {
    Screen s;
    FakePlayer player(s.m());
    ASSERT_EQ(credits::DetectPlayer(), 1);
    player.setTicks(GetParam().start);
    // The sum wraps at 32 bits like the counter itself: 0xFFFFFFFF plus 1 gives 0.
    player.onCommand = [&](std::uint16_t) { player.setTicks(player.ticks() + GetParam().perCommand); };
    credits::WaitTicks(GetParam().count);
    EXPECT_EQ(player.codes, std::vector<std::uint16_t>(GetParam().commands, 2));
}

// In the case of 65535 the target is 100 + 32767 = 32867. After 32 commands the counter stands at
// 32100, and the 33rd takes it to 33100, past the target.
INSTANTIATE_TEST_SUITE_P(
    Counts, WaitTicksCases,
    ::testing::Values(TickWait{100, 0, 0, 1},            // no wait: one command, first test passes
                      TickWait{100, 1, 0, 1},            // 1 halves to 0
                      TickWait{100, 5, 1, 2},            // 5 halves to 2 ticks
                      TickWait{100, 65535, 1000, 33},    // 32767 ticks in steps of 1000
                      TickWait{0xFFFFFFF0u, 100, 0, 1},  // the target wraps to 34: already passed
                      TickWait{0xFFFFFFFFu, 4, 1, 2}));  // wraps to 1: 0, then 1

// The target is 50, already reached at the start, but the first command drops the counter to 10.
// The wait compares with a fixed target and does not count changes, so it needs two more steps of
// 20.
TEST_F(Detected, TickWaitGoesOnWhenTheCounterGoesDown) {
    player.setTicks(50);
    player.onCommand = [&](std::uint16_t) { player.setTicks(player.codes.size() == 1 ? 10 : player.ticks() + 20); };
    credits::WaitTicks(0);
    EXPECT_EQ(player.codes.size(), 3u);  // 10, 30, then 50
}

// The 26 codes are one stop (3) and 25 service commands (2). The last of these is sent at 24 and
// moves the counter to 25; the client then sets it back to 0.
TEST_F(Detected, Wait25TicksStopsTheMusicWaitsAndLeavesTheCounterAtZero) {
    player.setTicks(777);
    std::vector<std::uint32_t> seen;
    player.onCommand = [&](std::uint16_t code) {
        if (code == 2) {
            seen.push_back(player.ticks());
            player.setTicks(player.ticks() + 1);
        }
    };
    credits::Wait25Ticks();
    ASSERT_EQ(player.codes.size(), 26u);
    EXPECT_EQ(player.codes.front(), 3);
    EXPECT_EQ(seen.front(), 0u);  // counted from 0 after the stop
    EXPECT_EQ(seen.back(), 24u);
    EXPECT_EQ(player.ticks(), 0u);
}

TEST_F(Detected, MessageBytesThenFlag) {
    credits::PostPlayerMessage(0x12, 0x34);
    EXPECT_EQ(player.byte(block::kMessage1), 0x12);
    EXPECT_EQ(player.byte(block::kMessage2), 0x34);
    EXPECT_EQ(player.byte(block::kMessageFlag), 1);
}

// The block in a recording window: the player sees the two message bytes,
// in order, before the flag, and nothing else.
TEST(PlayerClient, TheMessageFlagComesAfterBothBytes) {
    Screen s;
    testsupport::WindowRecorder window(s.m());
    const pc::FarPtr at{0xB000, 0x0000};
    FakePlayer player(s.m(), credits::kAnswerBx, credits::kAnswerCx, 0, at);
    ASSERT_EQ(credits::DetectPlayer(), 1);
    // Drops the accesses logged so far, among them the two bytes that detection clears, so that
    // only the message remains to compare.
    window.log.clear();
    credits::PostPlayerMessage(0x12, 0x34);
    using Access = testsupport::WindowRecorder::Access;
    const std::vector<Access> want = {
        {true, (at + 0x204).linear(), 0x12}, {true, (at + 0x205).linear(), 0x34}, {true, (at + 0x203).linear(), 1}};
    EXPECT_EQ(window.log, want);
}

TEST_F(Detected, FlagWaitPostsOnAZeroByteAndWaitsOnTheNextOne) {
    player.setByte(0x40, 0);
    player.setByte(0x41, 0);
    player.onCommand = [&](std::uint16_t) {
        if (player.codes.size() == 3) player.setByte(0x41, 9);
    };
    credits::WaitPlayerFlag(0x40, 5, 6);
    EXPECT_EQ(player.codes, (std::vector<std::uint16_t>{2, 2, 2}));
    EXPECT_EQ(player.byte(block::kMessageFlag), 1);
    EXPECT_EQ(player.byte(block::kMessage1), 5);
    EXPECT_EQ(player.byte(block::kMessage2), 6);
}

// The offset of the second byte is counted in 8 bits, so 255 + 1 gives 0 and not 256.
TEST_F(Detected, FlagWaitAtOffset255TestsByte255AndWaitsOnByte0) {
    player.setByte(255, 1);  // not 0: no message
    player.setByte(0, 0);
    player.setByte(256, 1);  // a wait on byte 256 would end at once
    player.onCommand = [&](std::uint16_t) {
        if (player.codes.size() == 2) player.setByte(0, 1);
    };
    credits::WaitPlayerFlag(255, 5, 6);
    EXPECT_EQ(player.codes.size(), 2u);
    EXPECT_EQ(player.byte(block::kMessageFlag), 0);
}

TEST_F(Detected, ChannelRecordsLieFourBytesApart) {
    // Neighbouring bytes differ by 7, so a record read a few bytes off gives other values. The
    // fill reaches past the last record, which starts at 0x12D + 4 * 255 = 0x529.
    for (std::uint16_t off = 0x12D; off < 0x531; ++off) player.setByte(off, std::uint8_t(off * 7));
    struct Case {
        std::uint8_t channel;
        std::uint16_t at;
    };
    for (Case c : {Case{0, 0x12D}, Case{1, 0x131}, Case{255, 0x529}}) {
        std::uint16_t word = 0;
        std::uint8_t b2 = 0, b3 = 0;
        credits::GetChannelRecord(c.channel, word, b2, b3);
        // The word is stored low byte first: channel 0 has 0x3B and 0x42 at 0x12D and 0x12E, which
        // makes 0x423B.
        EXPECT_EQ(word, player.byte(c.at) | player.byte(c.at + 1) << 8) << int(c.channel);
        EXPECT_EQ(b2, player.byte(c.at + 2)) << int(c.channel);
        EXPECT_EQ(b3, player.byte(c.at + 3)) << int(c.channel);
    }
}

struct IdCase {
    // The raw length byte in front of the text, read as signed: 0x80 is -128 and 0xFF is -1, and
    // both copy nothing.
    std::uint8_t length;
    std::size_t copied;
};
// Named in test listings by what it is, not by its bytes.
void PrintTo(const IdCase& c, std::ostream* os) { *os << "id length " << int(c.length); }

class PlayerIdCases : public ::testing::TestWithParam<IdCase> {};

TEST_P(PlayerIdCases, CopiesASignedLengthAndTerminates) {
    Screen s;
    FakePlayer player(s.m());
    ASSERT_EQ(credits::DetectPlayer(), 1);
    std::string text(127, 'a');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 26);
    player.setId(text);
    // Only the length byte changes. The 127 characters behind it stay, so a length wrongly taken
    // as unsigned would find text to copy.
    s.m().rawWrite8(FakePlayer::kId.linear(), GetParam().length);
    std::array<char, 128> id;
    id.fill('Z');
    credits::GetPlayerId(id);
    EXPECT_EQ(std::string(id.data(), GetParam().copied), text.substr(0, GetParam().copied));
    EXPECT_EQ(id[GetParam().copied], 0);
    // With 127 characters the terminator takes the last element, id[127], and there is no byte
    // after it to check. In the shorter cases the 'Z' shows that nothing is written past the
    // terminator.
    if (GetParam().copied + 1 < id.size()) {
        EXPECT_EQ(id[GetParam().copied + 1], 'Z');
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, PlayerIdCases,
                         ::testing::Values(IdCase{5, 5}, IdCase{0, 0}, IdCase{127, 127}, IdCase{0x80, 0},
                                           IdCase{0xFF, 0}));

}  // namespace

TEST(PlayerClient, Wait25TicksReturnsWithTheRealPlayer) {
    // Before and while the song plays: the stop keeps the player's timer going.
    for (bool playing : {false, true}) {
        // A new PC for each round, so the playing round inherits nothing from the silent one;
        // detection then points the client's globals at the new machine.
        credits_test::Screen screen(pc::PcSettings{});
        pc::Machine& m = screen.m();
        ASSERT_TRUE(credits::DetectPlayer());
        if (playing) credits::PlayerCommand(0);
        m.advanceTo(m.now() + pc::kSecond);
        const pc::Ticks deadline = m.now() + 10 * pc::kSecond;
        // Ends a wait that hangs after 10 s of emulated time, so that it shows as a failed test
        // and not as a stuck run.
        const auto bound = m.schedule(deadline, [&m] { m.powerOff("Wait25Ticks did not return", 1); });
        const pc::Ticks start = m.now();
        ASSERT_NO_THROW(credits::Wait25Ticks()) << "playing " << playing;
        // At 20 ms a tick, 25 ticks take 500 ms; the upper limit of 540 ms leaves less than two
        // ticks for lining up with the player's timer.
        EXPECT_GE(m.now() - start, 25 * 20 * pc::kMillisecond);
        EXPECT_LT(m.now() - start, 27 * 20 * pc::kMillisecond);
        EXPECT_EQ(credits::PlayerTicks(), 0u);
        EXPECT_FALSE(screen.pc.player.playing());
        m.cancel(bound);
    }
}
