#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kCredits = std::string(DEMO_BINARY_DIR) + "/credits/credits";

using testsupport::slurp;

std::uint32_t le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(s[at + std::size_t(i)]);
    return v;
}

// The credits as a child process, standard output to `out` (a descriptor) and
// standard error to a file.
struct Child {
    pid_t pid = -1;

    Child(const std::vector<std::string>& args, int out, const fs::path& err) {
        std::vector<char*> argv{const_cast<char*>(kCredits.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(posix_spawn(&pid, kCredits.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    // Its exit status, or 128 + the signal that killed it; a child that does
    // not end within a minute (a fault, whatever the machine) is killed.
    int wait() {
        int status = 0;
        for (int i = 0; i < 600; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the child did not end";
        return -1;
    }
};

// Waits until the file has grown past `size` bytes (the run is under way).
void waitForGrowth(const fs::path& file, std::uintmax_t size) {
    for (int i = 0; i < 600; ++i) {
        std::error_code ec;
        if (fs::file_size(file, ec) > size && !ec) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A WAV whose header describes exactly the samples after it.
void expectCompleteWav(const fs::path& file) {
    const std::string wav = slurp(file);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    EXPECT_EQ(wav.size() % 4, 0u);
    EXPECT_GT(wav.size(), 44u + 44100 * 4);
}

// Every line of the frame log whole: six fields and its newline.
void expectCompleteFrameLog(const fs::path& file) {
    const std::string log = slurp(file);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int n = 0;
        for (std::string f; fields >> f;) ++n;
        ASSERT_EQ(n, 6) << line;
    }
}

class Interrupted : public testing::Test {
protected:
    void SetUp() override {
        work = fs::path(DEMO_BINARY_DIR) / "interrupted-test" /
               testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(work);
        fs::create_directories(work);
        devNull = open("/dev/null", O_WRONLY);
    }
    void TearDown() override { close(devNull); }
    // A long headless run (bounded by --stop-after) with a soundtrack and a frame log.
    std::vector<std::string> longRun() const {
        return {"--headless", "--no-mouse", "--stop-after", "36000", "--wav", (work / "c.wav").string(),
                "--frame-log", (work / "c.log").string()};
    }
    fs::path work;
    int devNull = -1;
};

TEST_F(Interrupted, ASignalSwitchesTheMachineOffAndEveryOutputIsComplete) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove(work / "c.wav");
        Child child(longRun(), devNull, work / "err.txt");
        waitForGrowth(work / "c.wav", 44 + 2 * 44100 * 4);
        kill(child.pid, signal);
        EXPECT_EQ(child.wait(), 128 + signal) << slurp(work / "err.txt");
        expectCompleteWav(work / "c.wav");
        expectCompleteFrameLog(work / "c.log");
        EXPECT_NE(slurp(work / "err.txt").find(std::string("stopped by SIG") + sigabbrev_np(signal)), std::string::npos)
            << slurp(work / "err.txt");
    }
}

TEST_F(Interrupted, AKilledRunLeavesAPlayableWav) {
    Child child(longRun(), devNull, work / "err.txt");
    waitForGrowth(work / "c.wav", 44 + 3 * 44100 * 4);
    kill(child.pid, SIGKILL);
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
    const std::string wav = slurp(work / "c.wav");
    ASSERT_GE(wav.size(), 44u);
    // The header, refreshed as the run goes, covers at least a second and no more than is there.
    EXPECT_GE(le32(wav, 40), 44100u * 4);
    EXPECT_LE(le32(wav, 40), wav.size() - 44);
    EXPECT_EQ(le32(wav, 4), le32(wav, 40) + 36);
}

TEST_F(Interrupted, AClosedPipeOnStandardOutputEndsTheRunAsItsSignal) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);  // the child holds the write end only
    std::vector<std::string> args = longRun();
    args.insert(args.end(), {"--console", "stdout"});
    Child child(args, fds[1], work / "err.txt");
    close(fds[1]);
    char some[256];
    EXPECT_GT(read(fds[0], some, sizeof some), 0);  // the first credit line
    close(fds[0]);
    EXPECT_EQ(child.wait(), 128 + SIGPIPE) << slurp(work / "err.txt");
    expectCompleteWav(work / "c.wav");
    expectCompleteFrameLog(work / "c.log");
}

TEST_F(Interrupted, AFailedWriteToStandardOutputIsReported) {
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    Child child({"--headless", "--no-mouse", "--console", "stdout", "--press", "esc@3"}, full, work / "err.txt");
    close(full);
    EXPECT_EQ(child.wait(), 4);
    EXPECT_NE(slurp(work / "err.txt").find("standard output"), std::string::npos) << slurp(work / "err.txt");
}

}  // namespace

namespace {

// The credits wait for an Escape; headless and without one, they end by
// themselves a minute after they first look for it.
TEST(CreditsAlone, AHeadlessRunWithoutKeysEndsByItself) {
    const fs::path err = fs::path(DEMO_BINARY_DIR) / "credits-alone.err";
    const int devNull = open("/dev/null", O_WRONLY);
    Child child({"--headless"}, devNull, err);
    close(devNull);
    EXPECT_EQ(child.wait(), 124);
    EXPECT_NE(slurp(err).find("no key can come any more"), std::string::npos) << slurp(err);
}

}  // namespace
