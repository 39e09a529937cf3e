#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
        // An earlier output, under a second name and through a link.
        std::ofstream(work / "earlier.log") << "an earlier log";
        fs::create_hard_link(work / "earlier.log", work / "hard.log");
        fs::create_symlink(work / "earlier.log", work / "soft.log");
        // Hard links to the inputs, under names DOS could not give.
        fs::create_hard_link(work / "pics" / "KORVEX02.DAT", work / "hard02");
        fs::create_hard_link(work / "pics" / "KORVEX02.DAT", work / "pics" / "second-picture.bytes");
        fs::create_hard_link(work / "victim.mod", work / "hard.mp4");
        // Dangling links: to another output, and to the name DOS would find.
        fs::create_symlink("o.y", work / "o.x2");
        fs::create_symlink("pics/korvex02.dat", work / "out.log");
        fs::create_symlink("chain2", work / "chain1");
        fs::create_symlink("pics/sub/../Korvex02.Dat", work / "chain2");
        fs::create_directories(work / "pics" / "sub");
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
        {"--frame-log", at("earlier.log"), "--wav", at("hard.log")},
        {"--frame-log", at("earlier.log"), "--wav", at("soft.log")},
        {"--wav", at("soft.log"), "--contact-sheet", at("hard.log")},
        {"--screenshot", "1:" + at("a.png"), "--screenshot", "last:" + at("pics/../a.png")},
        // Hard links, whatever their names and folders.
        {"--frame-log", at("hard02"), "--dir", at("pics")},
        {"--wav", at("pics/second-picture.bytes"), "--dir", at("pics")},
        {"--record", at("hard.mp4"), "--music", victim},
        // Dangling links, followed as the open follows them.
        {"--frame-log", at("o.y"), "--wav", at("o.x2")},
        {"--trace", at("o.x2"), "--contact-sheet", at("o.y")},
        {"--frame-log", at("out.log"), "--dir", at("pics")},
        {"--screenshot", "3:" + at("chain1"), "--dir", at("pics")},
        // Outputs that cannot be written.
        {"--frame-log", at("missing/x.log")},
        {"--present-log", at("missing/x.log"), "--window"},
        {"--wav", at("missing/x.wav")},
        {"--screenshot", "5:" + at("missing/a.png")},
        {"--contact-sheet", at("missing/c.png")},
        {"--screenshot-dir", "/proc/no-such-folder"},
        {"--frame-log", at("pics")},
        // A log of a window's presents without a window.
        {"--present-log", at("x.log")},
        {"--present-log", at("x.log"), "--headless"},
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
        EXPECT_EQ(slurp(work / "earlier.log"), "an earlier log");
        EXPECT_FALSE(fs::exists(work / "o.y"));
        EXPECT_FALSE(fs::exists(work / "pics" / "korvex02.dat"));
        EXPECT_FALSE(fs::exists(work / "pics" / "Korvex02.Dat"));
    }
}

// A folder for outputs that cannot be made or written says why.
TEST_F(CommandLine, AFolderThatCannotBeWrittenSaysWhy) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--capture-dir", "/proc/sys"}, std::strerror(EACCES)},
        {{"--screenshot-dir", "/dev/null/shots"}, std::strerror(ENOTDIR)},
        {{"--capture-dir", at("victim.mod")}, std::strerror(ENOTDIR)},
    };
    for (const auto& [args, reason] : cases) {
        const Outcome r = runShow(args, mustNotRun);
        EXPECT_EQ(r.status, host::kExitBadOption);
        EXPECT_EQ(r.err.rfind("show: " + args[0] + ": '" + args[1] + "': ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    }
}

// A still that cannot be written (a full disk) is one line of ours, naming
// the option, with the reason; not libpng's own.
TEST_F(CommandLine, AFailedStillIsOneLineOfOurs) {
    const std::vector<std::string> cases[] = {
        {"--screenshot", "5:/dev/full"}, {"--view-shot", "last:/dev/full"}, {"--contact-sheet", "/dev/full"}};
    for (const auto& args : cases) {
        std::vector<std::string> run = {"--headless"};
        run.insert(run.end(), args.begin(), args.end());
        const Outcome r = runShow(run, shortShow);
        EXPECT_EQ(r.status, host::kExitOutputMissing) << r.err;
        EXPECT_EQ(r.err, "show: " + args[0] + (args[0] == "--contact-sheet" ? ": " : " " + args[1] + ": ") +
                             "cannot write '/dev/full': " + std::strerror(ENOSPC) + "\n");
    }
    // The soundtrack's and the frame log's failed writes say why too.
    for (const std::string option : {"--wav", "--frame-log"}) {
        const Outcome r = runShow({"--headless", option, "/dev/full"}, shortShow);
        EXPECT_EQ(r.status, host::kExitOutputMissing) << r.err;
        EXPECT_EQ(r.err, "show: " + option + ": writing '/dev/full' failed: " + std::strerror(ENOSPC) + "\n");
    }
}

// Devices take any number of writers.
TEST_F(CommandLine, TwoOutputsOnTheSameDeviceAreAllowed) {
    const Outcome r = runShow({"--headless", "--frame-log", "/dev/null", "--wav", "/dev/null", "--trace", "/dev/null"},
                              shortShow);
    EXPECT_EQ(r.status, 0) << r.err;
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

    // Each named as it was given.
    for (const std::string when : {"1000000s", "1.50s", "0070"}) {
        const std::string shot = when + ":" + at("c.png");
        const Outcome r = runShow({"--headless", "--screenshot", shot}, shortShow);
        EXPECT_EQ(r.status, host::kExitOutputMissing);
        EXPECT_NE(r.err.find("--screenshot " + shot + ": the run ended"), std::string::npos) << r.err;
    }
}

}  // namespace
