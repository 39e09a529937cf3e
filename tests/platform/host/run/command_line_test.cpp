#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/run/run.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

using testsupport::slurp;

struct Outcome {
    int status;
    std::string err;
};

Outcome runShow(const std::vector<std::string>& args, int (*show)()) {
    std::vector<const char*> argv{"show"};
    for (const auto& a : args) argv.push_back(a.c_str());
    testing::internal::CaptureStderr();
    const int status = host::run(int(argv.size()), argv.data(), {"show", "", show, {}, {"korvex02.dat"}});
    return {status, testing::internal::GetCapturedStderr()};
}

int mustNotRun() {
    ADD_FAILURE() << "the program ran";
    return 0;
}

// A second of mode 13h: 70 frames.
int shortShow() {
    dos::Regs r;
    r.ax = 0x0013;
    dos::intr(0x10, r);
    dos::machine().advanceTo(dos::machine().now() + pc::kSecond);
    return 0;
}

class CommandLine : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // One folder per test: ctest runs them side by side.
        work = fs::path(DEMO_BINARY_DIR) / "command-line-test" /
               testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(work);
        fs::create_directories(work / "pics");
        std::ofstream(work / "victim.mod") << "module bytes";
        std::ofstream(work / "pics" / "KORVEX02.DAT") << "picture bytes";
        fs::create_symlink(work / "victim.mod", work / "alias.mod");
    }
    std::string at(const std::string& name) const { return (work / name).string(); }
    fs::path work;
};

// Each bad command line ends before the program runs with status 2 and one
// line naming the option at fault, and leaves every input as it was.
TEST_F(CommandLine, BadOnesEndBeforeTheRunAndDestroyNothing) {
    const std::string victim = at("victim.mod"), picture = at("pics/KORVEX02.DAT");
    const std::vector<std::vector<std::string>> bad = {
        // Outputs over inputs, or over each other.
        {"--frame-log", victim, "--music", victim},
        {"--wav", at("alias.mod"), "--music", victim},
        {"--screenshot", "1:" + at("./pics/../victim.mod"), "--music", victim},
        {"--frame-log", picture, "--dir", at("pics")},
        {"--contact-sheet", at("pics/korvex02.dat"), "--dir", at("pics")},
        {"--frame-log", at("x.log"), "--wav", at("x.log")},
        {"--screenshot", "1:" + at("a.png"), "--screenshot", "last:" + at("pics/../a.png")},
        // Outputs that cannot be written.
        {"--frame-log", at("missing/x.log")},
        {"--present-log", at("missing/x.log")},
        {"--wav", at("missing/x.wav")},
        {"--screenshot", "5:" + at("missing/a.png")},
        {"--contact-sheet", at("missing/c.png")},
        {"--screenshot-dir", "/proc/no-such-folder"},
        {"--frame-log", at("pics")},
        // A module that does not load: refused before any output is opened.
        {"--music", victim, "--frame-log", at("x.log")},
        // Contradictions and numbers.
        {"--headless", "--window"},
        {"--no-player", "--music", victim},
        {"--stop-after", "0x1p3"},
        {"--press", "esc@1e1"},
    };
    for (const auto& args : bad) {
        const Outcome r = runShow(args, mustNotRun);
        EXPECT_EQ(r.status, host::kExitBadOption) << args[0] << " " << args[1];
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(args[0]), std::string::npos) << r.err;
        EXPECT_EQ(slurp(victim), "module bytes");
        EXPECT_EQ(slurp(picture), "picture bytes");
        EXPECT_FALSE(fs::exists(work / "x.log"));
    }
}

// Files in the DOS folder that the program does not read, such as the outputs
// of an earlier run, may be written again.
TEST_F(CommandLine, OutputsOfAnEarlierRunInTheDosFolderAreWrittenAgain) {
    std::ofstream(work / "pics" / "RUN.LOG") << "an earlier log";
    const Outcome r = runShow({"--headless", "--dir", at("pics"), "--frame-log", at("pics/RUN.LOG")}, shortShow);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(slurp(work / "pics" / "RUN.LOG"), "an earlier log");
    EXPECT_EQ(slurp(work / "pics" / "KORVEX02.DAT"), "picture bytes");
}

TEST_F(CommandLine, AScreenshotOfAFrameNeverReachedIsNamed) {
    const Outcome reached = runShow({"--headless", "--screenshot", "69:" + at("a.png")}, shortShow);
    EXPECT_EQ(reached.status, 0) << reached.err;
    EXPECT_TRUE(fs::exists(work / "a.png"));

    const Outcome missed = runShow({"--headless", "--screenshot", "70:" + at("b.png")}, shortShow);
    EXPECT_EQ(missed.status, host::kExitOutputMissing);
    EXPECT_NE(missed.err.find("70:" + at("b.png")), std::string::npos) << missed.err;
    EXPECT_NE(missed.err.find("never came"), std::string::npos) << missed.err;
}

}  // namespace
