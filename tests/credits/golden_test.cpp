// Golden frames of whole runs of the credits: the first passes without the
// player, and a run with a player whose song positions choose the words.
// A frame that differs is written as PNG beside the test binary.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "credits/credits_loop.h"
#include "fixture.h"
#include "platform/host/frame_hash.h"
#include "platform/host/png.h"

namespace {

using credits_test::FakeKeyboard;
using credits_test::FakePlayer;

struct Golden {
    std::uint64_t frame;
    std::uint64_t hash;
    const char* what;
};

pc::PcSettings ConsoleSettings() {
    pc::PcSettings s;
    s.player = false;  // the tests' own player stands in where one is wanted
    s.stdoutIsTerminal = true;
    return s;
}

// Runs the program until the scripted Escape, recording the frames asked for.
struct GoldenRun {
    pc::Pc pc{ConsoleSettings()};
    dos::Bind bind{pc.machine};
    FakeKeyboard keys{pc.machine};
    std::map<std::uint64_t, std::uint64_t> hashes;
    std::map<std::uint64_t, std::vector<std::uint8_t>> pictures;
    int width = 0, height = 0;

    explicit GoldenRun(const std::vector<Golden>& frames) {
        pc.hostStdout = [](std::string_view) {};
        pc.vga.setFrameSink([this, frames](const pc::Frame& f) {
            for (const Golden& g : frames)
                if (g.frame == f.number) {
                    hashes[f.number] = host::frameHash(f.rgb, f.width, f.height);
                    pictures[f.number].assign(f.rgb, f.rgb + std::size_t(f.width) * f.height * 3);
                    width = f.width;
                    height = f.height;
                }
        });
        pc.vga.setRendering(true);
        credits::ResetPlayerClient();
    }
    ~GoldenRun() { credits::ResetPlayerClient(); }

    void escapeAt(double seconds) {
        keys.press(pc::Ticks(seconds * double(pc::kSecond)), pc::Ticks(0.1 * double(pc::kSecond)), 0x01, 0x1B);
    }

    // `table`: the name of the table of hashes that `frames` is.
    void check(const std::vector<Golden>& frames, const char* table, const std::string& run,
               const std::string& lookAt) {
        for (const Golden& g : frames) {
            auto it = hashes.find(g.frame);
            ASSERT_NE(it, hashes.end()) << run << ": frame " << g.frame << " never came";
            if (it->second == g.hash) continue;
            const std::string file = std::string(DEMO_BINARY_DIR) + "/credits-golden-" + run + "-" +
                                     std::to_string(g.frame) + ".png";
            std::string error;
            const bool written = host::writePng(file, pictures[g.frame].data(), width, height, error);
            char got[32];
            std::snprintf(got, sizeof got, "0x%016" PRIx64, it->second);
            ADD_FAILURE() << run << ": frame " << g.frame << " (" << g.what << ") has hash " << got
                          << ", expected 0x" << std::hex << g.hash << std::dec << ".\n  Look at it: "
                          << (written ? file : "(not written: " + error + ")") << "\n  " << lookAt
                          << "\n  If the change is intended, put the new hash into " << table << " in " << __FILE__ << ".";
        }
    }
};

// Frames 1 to 8 are the first passes: the ball at 78, 76, ... and the words
// If, you're, alamer, ...; frame 70 follows the pass that wrote line 2.
const std::vector<Golden> kWithoutPlayer = {
    {1, 0x457e08775fce7aef, "pass 1: If"},
    {2, 0x3a210281bafcf1df, "pass 2: you're"},
    {3, 0xe6f7eb98bc5ee9fd, "pass 3: alamer"},
    {4, 0xe8d52ee99cbb8f8f, "pass 4: and"},
    {5, 0xce63cff0dc42b21f, "pass 5: ya'"},
    {8, 0x5f07b25a4177248d, "pass 8: hit"},
    {11, 0x424105cbdb563a9f, "pass 11: click"},
    {24, 0x9cf8f025ab9cdd7d, "pass 24: no word"},
    {71, 0xfe300649a78279bd, "line 2 of the credits"},
};

TEST(Golden, FirstPassesWithoutThePlayer) {
    GoldenRun run(kWithoutPlayer);
    run.escapeAt(1.2);
    EXPECT_EQ(credits_test::RunCredits(run.pc.machine), 0);
    run.check(kWithoutPlayer, "kWithoutPlayer", "no-player",
              "The program shows the same frames: credits --headless --no-player --console screen "
              "--press esc@1.2 --screenshot N:frame.png");
}

// The tests' player: 50 ticks a second, position 1 (If) from 1.92 s, 2
// (you're) from 3.84 s, 3 (alamer) from 5.76 s.
const std::vector<Golden> kWithPlayer = {
    {70, 0x9631eff8490cb9bd, "1 s: position 0, no word"},
    {175, 0x0a42833da97cbddf, "2.5 s: position 1, If"},
    {315, 0xafb0b5433c76f1df, "4.5 s: position 2, you're"},
    {434, 0x64e3d199a0fd64ed, "6.2 s: position 3, alamer"},
};

TEST(Golden, RunWithThePlayer) {
    GoldenRun run(kWithPlayer);
    FakePlayer player(run.pc.machine);
    player.playTimeline();
    run.escapeAt(6.5);
    EXPECT_EQ(credits_test::RunCredits(run.pc.machine), 0);
    EXPECT_EQ(player.codes, (std::vector<std::uint16_t>{3, 0}));
    run.check(kWithPlayer, "kWithPlayer", "player",
              "The tests' player (tests/credits/fixture.h, FakePlayer::playTimeline) drives this run.");
}

}  // namespace
