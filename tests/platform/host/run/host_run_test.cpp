/*
 * Runs small DOS programs through host::run with --headless and checks the exit status, the frame
 * log, the screenshot and the messages on standard error. The programs pace themselves by polling
 * the retrace bit, so their speed follows the emulated machine and the logs of two runs can be
 * compared byte for byte. Output files go into one folder per process, which the tests that write
 * there delete at their end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/dos.h"
#include "platform/host/run/run.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// A small program: mode 13h, a band of colours, palette cycling on the retrace.
int cycler() {
    dos::Regs r;
    r.ax = 0x0013;
    dos::intr(0x10, r);
    // The high byte of the offset is the colour, so offsets 256 to 511 get colour 1, the one
    // recoloured below. The last offset written is 63994; the 16-bit counter then reaches 64001
    // and ends the loop without wrapping.
    for (std::uint16_t i = 0; i < 64000; i += 7) dos::pokeb(dos::FarPtr{0xA000, i}, std::uint8_t(i >> 8));
    for (int frame = 0; frame < 20; ++frame) {
        // Waiting for the bit to rise and then to fall ties each pass to one retrace; with the
        // first wait alone, several passes could run inside the same one.
        while (!(dos::inp(0x3DA) & 8)) {
        }
        while (dos::inp(0x3DA) & 8) {
        }
        // The index goes to 3C8h, then red, green and blue to 3C9h in that order. Red climbs from
        // 0 to 57, within the DAC's 0 to 63, so no two passes set the same colour.
        dos::outp(0x3C8, 1);
        dos::outp(0x3C9, std::uint8_t(frame * 3));
        dos::outp(0x3C9, 0);
        dos::outp(0x3C9, 0);
    }
    return 3;
}

// Has no way out of its loop, so a status from running it can only come from the host.
int forever() {
    for (;;) {
        while (!(dos::inp(0x3DA) & 8)) {
        }
        while (dos::inp(0x3DA) & 8) {
        }
    }
}

// The process id in the folder's name keeps test processes that run side by side apart.
fs::path scratch(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("platform-host-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
}

// Both inserts come before the pointers are taken, since inserting may move the strings.
int runWith(std::vector<std::string> args, int (*program)()) {
    args.insert(args.begin(), "prog");
    args.insert(args.begin() + 1, "--headless");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return host::run(int(argv.size()), argv.data(), {"prog", "a test program", program});
}

using testsupport::slurp;

TEST(HostRun, TheFrameLogHasOneLinePerFrameAndIsTheSameEveryRun) {
    const fs::path a = scratch("a.log"), b = scratch("b.log"), shot = scratch("shot.png");
    EXPECT_EQ(runWith({"--frame-log", a.string(), "--screenshot", "5:" + shot.string()}, cycler), 3);
    // Only the first run takes a screenshot, so equal logs also show that taking one does not
    // change the frames.
    EXPECT_EQ(runWith({"--frame-log", b.string()}, cycler), 3);
    const std::string log = slurp(a);
    EXPECT_EQ(log, slurp(b));
    std::istringstream lines(log);
    std::string line;
    std::uint64_t expectFrame = 0;
    long previousUs = -1;
    std::set<std::string> hashes;
    while (std::getline(lines, line)) {
        // frame microseconds width height hz hash
        std::istringstream fields(line);
        std::uint64_t frame = 0;
        long us = 0;
        std::string width, height, hz, hash, rest;
        ASSERT_TRUE(fields >> frame >> us >> width >> height >> hz >> hash) << line;
        EXPECT_FALSE(fields >> rest) << line;
        EXPECT_EQ(frame, expectFrame++);
        EXPECT_GT(us, previousUs);
        // The first line has no predecessor to measure from. Times are whole microseconds, so a
        // period of about 14268.2 gives steps of 14268 or 14269.
        if (previousUs >= 0) {
            EXPECT_NEAR(us - previousUs, 14268, 1);  // 1 / 70.086 Hz
        }
        previousUs = us;
        EXPECT_EQ(width, "320");
        EXPECT_EQ(height, "200");
        EXPECT_EQ(hz, "70.09");
        EXPECT_EQ(hash.size(), 16u);
        EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
        hashes.insert(hash);
    }
    EXPECT_GE(expectFrame, 20u);
    EXPECT_GE(hashes.size(), 10u);  // the palette changed from frame to frame
    const std::string png = slurp(shot);
    ASSERT_GE(png.size(), 8u);
    // Byte 0 of the PNG signature is 89h; the letters follow in bytes 1 to 3.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    fs::remove_all(a.parent_path());
}

TEST(HostRun, StopAfterEndsTheRunWith124AndSaysSo) {
    const fs::path log = scratch("stop.log");
    testing::internal::CaptureStderr();
    EXPECT_EQ(runWith({"--stop-after", "0.5", "--frame-log", log.string()}, forever), 124);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("stopped after 0.5 s"), std::string::npos) << err;
    // Power-on text mode at 70.087 Hz: 35 frames end within half a second.
    std::istringstream lines(slurp(log));
    int n = 0;
    for (std::string line; std::getline(lines, line);) ++n;
    EXPECT_EQ(n, 35);
    fs::remove_all(log.parent_path());
}

TEST(HostRun, ABadOptionIsAnErrorNotARun) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(runWith({"--stop-after", "soon"}, forever), host::kExitBadOption);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("--stop-after"), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(runWith({"--frame-log", "/nonexistent-folder/x.log"}, forever), host::kExitBadOption);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot write"), std::string::npos);
}

}  // namespace
