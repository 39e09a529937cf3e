// The programs with real music: the intro's flash at the song's mark, the
// credits' song positions following the module's orders, and whole runs that
// give the same soundtrack and frames every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "credits/credits_loop.h"
#include "intro/intro.h"
#include "platform/dos.h"
#include "platform/host/run/run.h"
#include "platform/pc.h"
#include "platform/player/player.h"
#include "tests/support/bounded.h"
#include "tests/support/files.h"
#include "tests/support/wav.h"
#include "tools/song/korvex_music.h"
#include "tools/song/mod_writer.h"

namespace {

namespace fs = std::filesystem;

// Copies the linked-in song bytes into a vector with shared ownership, the form that
// PcSettings::music takes.
std::shared_ptr<const std::vector<std::uint8_t>> ourSong() {
    return std::make_shared<const std::vector<std::uint8_t>>(kKorvexSong, kKorvexSong + kKorvexSong_size);
}

// Reads the player's block straight from the emulated machine's memory. It works inside the frame
// sink and also after the program has ended, for as long as the Pc lives.
std::uint8_t blockByte(pc::Pc& p, std::uint16_t offset) {
    return p.machine.rawRead8((pc::player::kBlock + offset).linear());
}

// One finished frame, with the mark and song position as they stood when the sink received it.
// Taking them there lets the tests match song state to picture frame by frame.
struct FrameSeen {
    std::uint64_t number;
    pc::Ticks end;
    bool white;
    std::uint8_t mark;
    std::uint8_t position;
};

// The whole program, switched off after a minute of virtual time if it has
// not ended by then (the test then fails).
std::vector<FrameSeen> runWithSong(pc::Pc& p, int (*main)()) {
    std::vector<FrameSeen> seen;
    p.vga.setFrameSink([&](const pc::Frame& f) {
        bool white = true;
        // Three bytes per pixel, and the scan stops at the first byte that is not 0xFF, so only a
        // wholly white picture counts as the flash.
        for (std::size_t i = 0; i < std::size_t(f.width) * f.height * 3 && white; ++i) white = f.rgb[i] == 0xFF;
        seen.push_back({f.number, f.end, white, blockByte(p, pc::player::block::kMark),
                        blockByte(p, pc::player::block::kSongPosition)});
    });
    p.vga.setRendering(true);
    dos::Bind bind(p.machine);
    const auto run = testsupport::RunBounded(p.machine, 60 * pc::kSecond, main);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which this function's
    // return type does not allow. The frames collected so far still reach the caller.
    EXPECT_EQ(run.powerOff, "") << "the program did not end";
    EXPECT_EQ(run.status, 0);
    return seen;
}

TEST(MusicRun, TheIntrosFlashComesAtTheSongsMark) {
    pc::PcSettings s;
    s.music = ourSong();
    s.dir = DEMO_BINARY_DIR "/intro";
    s.stdoutIsTerminal = false;
    auto p = std::make_unique<pc::Pc>(s);
    p->hostStdout = [](std::string_view) {};
    auto seen = runWithSong(*p, intro::IntroMain);
    // seen.size() stands for "not found". The loop writes each index only while it still holds
    // that value, so both keep the first match.
    std::size_t markFrame = seen.size(), flashFrame = seen.size();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (markFrame == seen.size() && seen[i].mark) markFrame = i;
        if (flashFrame == seen.size() && seen[i].white) flashFrame = i;
    }
    // Both searches must have succeeded before the indexes are used, since seen[seen.size()] would
    // read past the end.
    ASSERT_LT(markFrame, seen.size()) << "the song never set its mark";
    ASSERT_LT(flashFrame, seen.size()) << "no white flash";
    EXPECT_EQ(blockByte(*p, pc::player::block::kMark), 0x01);  // the effect's parameter
    // The mark falls 3.84 s into the song (order 2), the flash in the next frames.
    EXPECT_GE(seen[markFrame].end, 3840 * pc::kMillisecond);
    EXPECT_LE(seen[markFrame].end, 4000 * pc::kMillisecond);
    EXPECT_GE(flashFrame, markFrame);
    EXPECT_LE(flashFrame, markFrame + 2) << "flash at frame " << seen[flashFrame].number << ", mark seen at frame "
                                         << seen[markFrame].number;
}

TEST(MusicRun, TheCreditsSongPositionsFollowTheOrders) {
    pc::PcSettings s;
    s.music = ourSong();
    s.stdoutIsTerminal = false;
    // Esc (scan code 0x01, ASCII 0x1B) at 20 s ends the credits well inside the 60 s limit of
    // runWithSong.
    s.presses.push_back(pc::KeyPress{0x01, 0x1B, 20 * pc::kSecond, 100 * pc::kMillisecond});
    auto p = std::make_unique<pc::Pc>(s);
    p->hostStdout = [](std::string_view) {};
    auto seen = runWithSong(*p, credits::CreditsProgram);
    // Fatal because front() below needs at least one frame.
    ASSERT_GT(seen.size(), 1000u);
    // One order position a bar: 96 ticks of 20 ms, from the first tick on.
    const pc::Ticks start = seen.front().end;
    int checked = 0;
    for (const auto& f : seen) {
        // Worked example: 5000 ms in gives bar 5000 / 1920 = 2 and phase 1160, so position 2 is
        // expected. At 3900 ms the phase is 60, too close to the change, and the frame is skipped.
        // The margin also absorbs the error of counting from the end of the first frame.
        const pc::Ticks into = f.end - start;
        const pc::Ticks bar = 1920 * pc::kMillisecond;
        const pc::Ticks phase = into % bar;
        if (phase < 100 * pc::kMillisecond || phase > bar - 100 * pc::kMillisecond) continue;  // near a change
        // The expected value never wraps, so the run must stay shorter than one pass through the
        // orders. With the key at 20 s it reaches about bar 10.
        EXPECT_EQ(f.position, into / bar) << "frame " << f.number;
        ++checked;
    }
    // Guards against a pass in which nearly all frames were skipped.
    EXPECT_GT(checked, 1000);
}

TEST(MusicRun, TheIntroEndsWithAModuleThatNeverLeavesItsFirstOrder) {
    // One order of four rows that jumps back to itself: no mark row, no order 1.
    song::Module m;
    song::Sample tone;
    tone.name = "tone";
    // One period of a square wave, 32 samples up and 32 down. The loop length set below covers all
    // 64, so the note keeps sounding.
    for (int i = 0; i < 64; ++i) tone.data.push_back(std::int8_t(i < 32 ? 50 : -50));
    tone.loopLength = tone.data.size();
    m.samples.push_back(tone);
    song::Pattern p0;
    // Sample numbers in a cell count from 1. Effect F with 3 sets the speed to three ticks a row,
    // so the four rows pass quickly.
    p0.rows[0][0] = song::Cell{song::period(2, 0), 1, 0xF, 3};
    // Effect B jumps to the order given as its parameter, here 0, the order already playing.
    p0.rows[3][1] = song::Cell{0, 0, 0xB, 0};
    m.patterns = {p0};
    m.orders = {0};
    pc::PcSettings s;
    s.music = std::make_shared<const std::vector<std::uint8_t>>(song::encode(m));
    s.dir = DEMO_BINARY_DIR "/intro";
    s.stdoutIsTerminal = false;
    auto p = std::make_unique<pc::Pc>(s);
    p->hostStdout = [](std::string_view) {};
    dos::Bind bind(p->machine);
    // No frames are needed here, so the program runs without a sink and with a longer limit than
    // runWithSong gives.
    const auto run = testsupport::RunBounded(p->machine, 120 * pc::kSecond, intro::IntroMain);
    EXPECT_EQ(run.powerOff, "") << "still running after 120 s";
    EXPECT_EQ(run.status, 0);
}

using testsupport::slurp;

TEST(MusicRun, TwoHeadlessRunsGiveTheSameSoundtrackAndFrames) {
    const fs::path dir = fs::path(DEMO_BINARY_DIR) / "music-determinism";
    fs::create_directories(dir);
    // Indexed by run, then 0 for the soundtrack and 1 for the frame log.
    std::string results[2][2];
    for (int run = 0; run < 2; ++run) {
        const std::string wav = (dir / ("run" + std::to_string(run) + ".wav")).string();
        const std::string log = (dir / ("run" + std::to_string(run) + ".log")).string();
        // A named string, like wav and log, because argv keeps only the c_str() pointers and they
        // must stay valid through host::run.
        const std::string introDir = DEMO_BINARY_DIR "/intro";
        const char* argv[] = {"intro", "--headless", "--dir", introDir.c_str(), "--wav", wav.c_str(),
                              "--frame-log", log.c_str(), "--stop-after", "8"};
        testing::internal::CaptureStderr();
        const int status = host::run(int(std::size(argv)), argv,
                                     {"intro", "", intro::IntroMain, {kKorvexSong, kKorvexSong_size}});
        testing::internal::GetCapturedStderr();
        // The stop at 8 s comes before the intro's own end, so the host reports being stopped and
        // not the program's status.
        EXPECT_EQ(status, host::kExitStopped);
        results[run][0] = slurp(wav);
        results[run][1] = slurp(log);
    }
    // 8 s of 16-bit stereo, and the rest of the tick that was playing at the end.
    using testsupport::kWavHeader;
    // A stereo frame of 16-bit samples is 4 bytes, so 8 s make 8 * 44100 * 4 = 1411200 bytes. The
    // 882 extra frames allowed below are one 20 ms tick.
    EXPECT_GE(results[0][0].size(), kWavHeader + 8 * 44100 * 4);
    EXPECT_LE(results[0][0].size(), kWavHeader + (8 * 44100 + 882) * 4);
    // Compared inside EXPECT_TRUE so that a failure does not print both files, over a megabyte
    // each.
    EXPECT_TRUE(results[0][0] == results[1][0]) << "the soundtracks differ";
    EXPECT_TRUE(results[0][1] == results[1][1]) << "the frame logs differ";
    EXPECT_NE(results[0][0].find_first_not_of('\0', kWavHeader), std::string::npos) << "the soundtrack is silent";
}

TEST(MusicRun, ALongRunsSoundtrackLastsToItsEnd) {
    // Past the 209 s at which picosecond products of 64 bits overflowed.
    const fs::path dir = fs::path(DEMO_BINARY_DIR) / "music-long";
    fs::create_directories(dir);
    const std::string wav = (dir / "long.wav").string();
    // The key at 400 s should end the run. The stop at 500 s is a backstop, and a run that got
    // that far would break the upper bound of 401 s below.
    const char* argv[] = {"credits", "--headless", "--press", "esc@400", "--stop-after", "500", "--wav", wav.c_str()};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    host::run(int(std::size(argv)), argv,
              {"credits", "", credits::CreditsProgram, {kKorvexSong, kKorvexSong_size}});
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    const std::string bytes = slurp(wav);
    using testsupport::kWavHeader;
    // Must hold before the subtraction, which is unsigned and would wrap to a huge count for a
    // shorter file.
    ASSERT_GE(bytes.size(), kWavHeader);
    const std::size_t frames = (bytes.size() - kWavHeader) / 4;
    EXPECT_GE(frames, std::size_t(400) * 44100);
    EXPECT_LE(frames, std::size_t(401) * 44100);
    EXPECT_EQ(testsupport::le32(bytes, testsupport::kWavDataSize), frames * 4) << "the header counts every frame";
    // Sound, not silence, in the last second before the key.
    EXPECT_NE(bytes.find_first_not_of('\0', kWavHeader + std::size_t(399) * 44100 * 4), std::string::npos);
}

TEST(MusicRun, AModuleThatDoesNotLoadStopsTheHostBeforeTheProgram) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("music-run-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // host opens the file.
    std::ofstream(dir / "not-a-module.mod") << "this is not a module";
    std::ofstream(dir / "empty.mod").flush();
    // Each with the loader's reason, or the reason it cannot be read.
    const struct {
        // Owns its text, so the temporary path strings in the table stay valid when c_str() is
        // passed on below.
        std::string file;
        const char* reason;
    } cases[] = {
        {(dir / "not-a-module.mod").string(), "not a module format"},
        {(dir / "empty.mod").string(), "the file is empty"},
        {"/proc/self/status", "not a module format"},  // its size says 0
        {"/nonexistent/song.xm", "cannot read"},
        {dir.string(), "cannot read"},
    };
    for (const auto& c : cases) {
        bool ran = false;
        const char* argv[] = {"credits", "--headless", "--music", c.file.c_str()};
        testing::internal::CaptureStderr();
        // The program only records that it was called, which must not happen when the music is
        // refused. No built-in song is passed here, as --music names the file.
        const int status = host::run(4, argv, {"credits", "", [&] {
                                                    ran = true;
                                                    return 0;
                                                }});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, host::kExitBadOption) << c.file;
        EXPECT_FALSE(ran) << c.file;
        // rfind with position 0 can match only at the start, so this tests that the message begins
        // with the program and option names.
        EXPECT_EQ(err.rfind("credits: --music: ", 0), 0u) << err;
        EXPECT_NE(err.find("'" + c.file + "'"), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        // Exactly one newline: the whole complaint is a single line.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    // The checks above are all non-fatal, so a failed case still reaches this cleanup.
    fs::remove_all(dir);
}

}  // namespace
