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
#include "platform/host/outputs/frame_hash.h"
#include "platform/host/view/png.h"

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
    {1, 0xdc306aacb7f83e43, "pass 1: If"},
    {2, 0xad7850b08d0312d8, "pass 2: you're"},
    {3, 0x268ad3837e848f2e, "pass 3: alamer"},
    {4, 0xa1c054445638e51a, "pass 4: and"},
    {5, 0xf75d8d26674446c8, "pass 5: ya'"},
    {8, 0xf68e3d0c1293b9cc, "pass 8: hit"},
    {11, 0xd71592d48dedff4f, "pass 11: click"},
    {24, 0xfc867424d16ab4a8, "pass 24: no word"},
    {71, 0xd9459b1d32b0642d, "line 2 of the credits"},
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
    {70, 0x277e73385a357fcd, "1 s: position 0, no word"},
    {175, 0xaeb2cb50cd3c6a1f, "2.5 s: position 1, If"},
    {315, 0x0d677700d8206aed, "4.5 s: position 2, you're"},
    {434, 0x7fce8ca3d8e9b60a, "6.2 s: position 3, alamer"},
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
