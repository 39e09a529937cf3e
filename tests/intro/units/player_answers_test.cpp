// The player link against a stand-in player that sees every access and call:
// which answers count as a player, and that without one nothing at all is
// touched or called.
#include <algorithm>
#include <string>

#include "intro/units/player_link.h"
#include "tests/intro/fixture.h"
#include "tests/intro/recorder.h"

namespace intro_test {
namespace {

using namespace intro;

// Block and id string in the recorded window: every access to them is seen.
constexpr pc::FarPtr kBlock{0xB000, 0x0000};
// The four bytes just below the id hold the far pointer to the block. With the id at linear B0800h
// they are B07FCh to B07FFh, well clear of the block bytes used here.
constexpr pc::FarPtr kId{0xB000, 0x0800};

// Copies the memory below the window, byte by byte, so that two snapshots can be compared. The
// window itself is left to the recorder's log.
std::vector<std::uint8_t> ram(pc::Machine& m) {
    std::vector<std::uint8_t> out(pc::Machine::kWindowBase);
    for (std::uint32_t a = 0; a < out.size(); ++a) out[a] = m.rawRead8(a);
    return out;
}

// Member order matters: window and player are built on box's machine, and the player is handed a
// callback that writes through window, so both must exist before it.
struct Recorded {
    IntroPc box{settingsIn(".", true, false)};
    WindowRecorder window{box.pc->machine};
    int nullCalls = 0;
    StandInPlayer player;

    explicit Recorded(StandInPlayer::Answer answer)
        : player(box.pc->machine, kBlock, kId, answer,
                 [this](pc::FarPtr p, std::uint16_t v) { window.set16(p, v); }) {
        // A far call through a pointer left null lands here.
        box.pc->machine.installService(pc::FarPtr{0, 0}, [this](pc::Machine&, pc::Regs&) { ++nullCalls; });
        // PlayerPresent and the pointers live outside this struct, so what an earlier case found
        // would otherwise carry over.
        PlayerLinkReset();
    }
};

struct AnswerCase {
    const char* what;
    StandInPlayer::Answer answer;
    bool present;
};

// The empty answer in the first row stands for the full, correct one. Each later row breaks it in
// one respect, so a detection that skips one of the comparisons fails on a row of its own.
const AnswerCase kAnswers[] = {
    {"both words and AX 0", {}, true},
    {"BX right, CX wrong", {0, pc::player::kAnswerBx, 0x7679}, false},
    {"CX right, BX wrong", {0, 0x6B73, pc::player::kAnswerCx}, false},
    {"the words swapped", {0, pc::player::kAnswerCx, pc::player::kAnswerBx}, false},
    {"AX not 0", {1, pc::player::kAnswerBx, pc::player::kAnswerCx}, false},
    {"AX FFFFh", {0xFFFF, pc::player::kAnswerBx, pc::player::kAnswerCx}, false},
    {"no answer: the request comes back", {0, 0, 0, false}, false},
};

TEST(PlayerAnswers, DetectionAsksWithTheSignatureAndTrustsOnlyTheFullAnswer) {
    for (const AnswerCase& c : kAnswers) {
        SCOPED_TRACE(c.what);
        Recorded r(c.answer);
        EXPECT_EQ(DetectPlayer(), c.present);
        EXPECT_EQ(PlayerPresent, c.present);
        ASSERT_EQ(r.player.requests.size(), 1u);
        const pc::Regs& q = r.player.requests[0];
        EXPECT_EQ(q.ax, 0x515A);
        EXPECT_EQ(q.bx, 0x4B6F);
        EXPECT_EQ(q.cx, 0x626E);
        EXPECT_EQ(q.es, 0);
        EXPECT_EQ(q.di, 0);
        if (c.present) {
            // The block's pointer before the id, then the stack-form entry in the block.
            std::vector<std::uint32_t> read;
            for (const auto& a : r.window.log) {
                EXPECT_FALSE(a.write);
                read.push_back(a.linear);
            }
            // Sorting makes the check independent of the order of the reads, but not of their
            // number: a ninth read, or one byte read twice, still fails.
            std::sort(read.begin(), read.end());
            const std::uint32_t id = kId.linear(), b = kBlock.linear();
            const std::vector<std::uint32_t> want = {b + 0x121, b + 0x122, b + 0x123, b + 0x124,
                                                     id - 4,    id - 3,    id - 2,    id - 1};
            EXPECT_EQ(read, want);
        } else {
            EXPECT_TRUE(r.window.log.empty()) << "an answer that is no player is not followed";
        }
    }
}

TEST(PlayerAnswers, WithoutAPlayerNothingIsTouchedOrCalled) {
    for (const AnswerCase& c : kAnswers) {
        if (c.present) continue;
        // The calls must be harmless both in the state PlayerLinkReset leaves and in the one a
        // failed detection leaves.
        for (bool detect : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (detect ? ", detected" : ", before any detection"));
            Recorded r(c.answer);
            pc::Machine& m = r.box.pc->machine;
            if (detect) DetectPlayer();
            r.window.log.clear();
            const auto before = ram(m);
            // Taken after the snapshot, so that only the calls below could move the clock.
            const pc::Ticks start = m.now();
            PlayerCommand3();
            PlayerCommand0();
            SetPlayerByte(0x69, 0);
            SetPlayerByte(0x00, 0x5A);
            for (int o = 0; o < 256; ++o) ASSERT_EQ(GetPlayerByte(std::uint8_t(o)), 0) << o;
            EXPECT_EQ(m.now(), start) << "no access of any kind";
            EXPECT_TRUE(r.window.log.empty());
            EXPECT_TRUE(r.player.calls.empty());
            EXPECT_EQ(r.nullCalls, 0);
            EXPECT_TRUE(ram(m) == before) << "a stray write into memory";
        }
    }
}

TEST(PlayerAnswers, WithAPlayerCommandsGoToTheStackEntryAndBytesToTheBlock) {
    Recorded r({});
    ASSERT_TRUE(DetectPlayer());
    // Drops the reads made by the detection, since the log is compared whole at the end.
    r.window.log.clear();
    PlayerCommand3();
    PlayerCommand0();
    const std::vector<StandInPlayer::Call> calls = {{3, 3}, {0, 0}};
    EXPECT_EQ(r.player.calls, calls);
    EXPECT_EQ(r.nullCalls, 0);
    EXPECT_TRUE(r.window.log.empty()) << "a command touches no block byte";

    // Planting a byte with set leaves no entry in the log. The 33h makes the next call's write of
    // 0 visible: without it the first read would give 33h.
    r.window.set(kBlock + 0x69, 0x33);
    SetPlayerByte(0x69, 0);
    // Each read goes to the block afresh.
    const std::uint8_t first = GetPlayerByte(0x69);
    r.window.set(kBlock + 0x69, 0x07);
    const std::uint8_t second = GetPlayerByte(0x69);
    // FFh is the highest offset an 8-bit argument can name.
    r.window.set(kBlock + 0xFF, 0xA5);
    const std::uint8_t last = GetPlayerByte(0xFF);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 7);
    EXPECT_EQ(last, 0xA5);
    const std::uint32_t mark = (kBlock + 0x69).linear();
    const std::vector<WindowRecorder::Access> want = {
        {true, mark, 0}, {false, mark, 0}, {false, mark, 7}, {false, (kBlock + 0xFF).linear(), 0xA5}};
    // Here the order counts too: one write, then one read for each GetPlayerByte call, with the
    // value it saw.
    EXPECT_EQ(r.window.log, want);
}

}  // namespace
}  // namespace intro_test
