// The credits on the PC's own keyboard controller, BIOS keyboard ring and
// resident player, and through the host's command line.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "credits/credits_loop.h"
#include "credits/player_client.h"
#include "fixture.h"
#include "platform/dos.h"
#include "platform/host/run/run.h"
#include "platform/pc.h"
#include "platform/player/player.h"
#include "tools/song/korvex_music.h"

namespace {

constexpr pc::Ticks Seconds(double s) { return pc::Ticks(s * double(pc::kSecond)); }

pc::KeyPress Key(std::uint8_t scan, std::uint8_t ascii, double at, double hold) {
    return pc::KeyPress{scan, ascii, Seconds(at), Seconds(hold)};
}

struct OnThePc {
    pc::Pc pc;
    dos::Bind bind{pc.machine};
    std::string out;

    static pc::PcSettings Settings(bool player, std::vector<pc::KeyPress> presses) {
        pc::PcSettings s;
        s.player = player;
        s.stdoutIsTerminal = false;
        s.presses = std::move(presses);
        return s;
    }
    OnThePc(bool player, std::vector<pc::KeyPress> presses) : pc(Settings(player, std::move(presses))) {
        pc.hostStdout = [this](std::string_view b) { out += b; };
        credits::ResetPlayerClient();
    }
    ~OnThePc() { credits::ResetPlayerClient(); }
    // Passes so far, counted by their credit strings (all within the first 69).
    std::size_t passes() const { return out.size() / credits::CreditLines[0].size(); }
};

TEST(OnThePc, KeysPressedDuringTheLoopStayInTheBiosBuffer) {
    OnThePc run(false, {Key(0x1E, 'a', 0.30, 0.05), Key(0x30, 'b', 0.40, 0.05), Key(0x01, 0x1B, 0.60, 0.1)});
    EXPECT_EQ(credits_test::RunCredits(run.pc.machine), 0);
    // The final read took the oldest key, 'a'; the rest wait for what runs next.
    EXPECT_EQ(run.pc.keyboard.buffered(), (std::vector<std::uint16_t>{0x3062, 0x011B}));
    EXPECT_EQ(run.pc.videoBios.mode(), 0x03);
}

TEST(OnThePc, AnEscapeReleasedBeforeTheNextReadIsNotSeen) {
    // Down for 1 ms, between two passes' reads of port 60h; then a real press.
    OnThePc run(false, {Key(0x01, 0x1B, 0.300, 0.001), Key(0x01, 0x1B, 1.0, 0.1)});
    EXPECT_EQ(credits_test::RunCredits(run.pc.machine), 0);
    EXPECT_GE(run.passes(), 70u);
    EXPECT_LE(run.passes(), 72u);
    // Both strokes reached the ring; the final read took the first.
    EXPECT_EQ(run.pc.keyboard.buffered(), (std::vector<std::uint16_t>{0x011B}));
}

TEST(OnThePc, EscapeOnTheFirstPassEndsAfterThatPass) {
    OnThePc run(false, {Key(0x01, 0x1B, 0.0, 0.5)});
    EXPECT_EQ(credits_test::RunCredits(run.pc.machine), 0);
    EXPECT_EQ(run.out, credits::CreditLines[0]);
}

TEST(OnThePc, TheResidentPlayerIsFoundAndItsSongPositionChoosesTheWord) {
    OnThePc run(true, {});
    credits::LoopState state;
    credits::StartCredits(state);
    ASSERT_EQ(state.detected, 1);
    std::array<char, 128> id;
    credits::GetPlayerId(id);
    EXPECT_EQ(std::string(id.data()), std::string(pc::player::kIdText));

    const pc::FarPtr position = credits::PlayerBlock + credits::block::kSongPosition;
    std::set<int> shown;
    int behind = 0;
    for (int pass = 0; pass < 420; ++pass) {  // 6 s
        credits::CreditsPass(state);
        const int now = run.pc.machine.rawRead8(position.linear()) % 46;
        if (state.wordIndex != now) ++behind;  // a new position came during the pass
        shown.insert(state.wordIndex);
    }
    EXPECT_LE(behind, 3);
    EXPECT_GE(shown.size(), 3u);
    EXPECT_EQ(state.shownWord, state.wordIndex);
}

// The whole program through the host, as `credits --headless --press esc@10`
// with standard output redirected.
TEST(OnThePc, ScriptedEscapeAtTenSecondsThroughTheHost) {
    const std::string log = std::string(DEMO_BINARY_DIR) + "/credits-esc10-frames.txt";
    // Bounded: without the Escape seen the run ends at 30 s with 124.
    const char* argv[] = {"credits", "--headless", "--console", "stdout", "--press", "esc@10",
                          "--stop-after", "30", "--frame-log", log.c_str()};
    std::ostringstream captured;
    std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
    const int status = host::run(int(std::size(argv)), argv,
                                 {"credits", "test run", credits::CreditsProgram, {kKorvexSong, kKorvexSong_size}});
    std::cout.rdbuf(saved);
    EXPECT_EQ(status, 0);

    // One credit string per pass, the silent passes aside.
    std::string out = captured.str();
    std::size_t strings = 0;
    while (!out.empty()) {
        bool found = false;
        for (std::string_view line : credits::CreditLines)
            if (out.compare(0, line.size(), line) == 0) {
                out.erase(0, line.size());
                found = true;
                break;
            }
        ASSERT_TRUE(found) << "not a credit string at byte " << captured.str().size() - out.size();
        ++strings;
    }
    // 10 s at 70.09 frames a second, one pass a frame; passes 280 and 560 are silent.
    EXPECT_GE(strings, 697u);
    EXPECT_LE(strings, 701u);

    std::ifstream frames(log);
    std::string line, last;
    while (std::getline(frames, line)) last = line;
    unsigned long long frame = 0, micros = 0;
    ASSERT_EQ(std::sscanf(last.c_str(), "%llu %llu", &frame, &micros), 2) << last;
    EXPECT_GE(micros, 10'000'000u);
    EXPECT_LE(micros, 10'050'000u);
    std::remove(log.c_str());
}

}  // namespace
