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
#include "tests/support/wav.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kCredits = std::string(DEMO_BINARY_DIR) + "/credits/credits";

using testsupport::slurp;

using testsupport::kWavDataSize;
using testsupport::kWavHeader;
using testsupport::kWavRiffSize;
using testsupport::le32;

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
    ASSERT_GE(wav.size(), kWavHeader);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, kWavRiffSize), wav.size() - 8);
    EXPECT_EQ(le32(wav, kWavDataSize), wav.size() - kWavHeader);
    EXPECT_EQ(wav.size() % 4, 0u);
    EXPECT_GT(wav.size(), kWavHeader + 44100 * 4);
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
        waitForGrowth(work / "c.wav", kWavHeader + 2 * 44100 * 4);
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
    waitForGrowth(work / "c.wav", kWavHeader + 3 * 44100 * 4);
    kill(child.pid, SIGKILL);
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
    const std::string wav = slurp(work / "c.wav");
    ASSERT_GE(wav.size(), kWavHeader);
    // The header, refreshed once a second of sound, covers all that is there
    // but the last second and a block of the player (882 frames), and no more.
    const std::uint64_t there = wav.size() - kWavHeader, said = le32(wav, kWavDataSize);
    EXPECT_LE(said, there);
    EXPECT_LE(there - said, (44100u + 882u) * 4) << said << " of " << there;
    EXPECT_GE(said, 2 * 44100u * 4);
    EXPECT_EQ(said % 4, 0u);
    EXPECT_EQ(le32(wav, kWavRiffSize), said + kWavHeader - 8);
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

namespace {

// A WAV into a pipe (--wav /dev/stdout | ffmpeg -i -): the header of a stream
// of unknown length, the same sound as into a file, standard output left to
// the WAV alone, and exit 0.
TEST(WavStream, IntoAPipeFfmpegReadsTheWholeSound) {
    const testsupport::ScratchFolder scratch("wav-stream-test");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path work = scratch.path;
    const std::vector<std::string> run = {"--headless", "--no-mouse", "--press", "esc@2"};

    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    std::vector<std::string> args = run;
    args.insert(args.end(), {"--wav", "/dev/stdout"});
    Child child(args, fds[1], work / "err.txt");
    close(fds[1]);
    std::string stream;
    char buf[65536];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) stream.append(buf, std::size_t(n));
    close(fds[0]);
    EXPECT_EQ(child.wait(), 0) << slurp(work / "err.txt");

    const int devNull = open("/dev/null", O_WRONLY);
    args = run;
    args.insert(args.end(), {"--wav", (work / "file.wav").string()});
    Child toFile(args, devNull, work / "err2.txt");
    close(devNull);
    EXPECT_EQ(toFile.wait(), 0) << slurp(work / "err2.txt");
    const std::string file = slurp(work / "file.wav");

    ASSERT_GT(stream.size(), kWavHeader + 44100 * 4);
    EXPECT_EQ(stream.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(stream, kWavRiffSize), 0xFFFFFFFFu);
    EXPECT_EQ(le32(stream, kWavDataSize), 0xFFFFFFFFu);
    EXPECT_EQ(stream.substr(8, kWavHeader - 8 - 4), file.substr(8, kWavHeader - 8 - 4));
    EXPECT_TRUE(stream.substr(kWavHeader) == file.substr(kWavHeader)) << "the sound differs from the file's";

    // ffmpeg, reading it from a pipe, decodes every sample.
    std::ofstream(work / "stream.wav", std::ios::binary) << stream;
    const std::string command = "cat '" + (work / "stream.wav").string() + "' | ffmpeg -v error -i - -f s16le '" +
                                (work / "stream.raw").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(slurp(work / "stream.raw") == stream.substr(kWavHeader)) << "ffmpeg read another sound";
}

// Asked to write the credit line on the standard output that is the WAV, the
// run refuses before it starts: the text would mix into the sound.
TEST(WavStream, TextOnTheSameStandardOutputIsRefused) {
    const testsupport::ScratchFolder scratch("wav-stream-test-console");
    ASSERT_FALSE(scratch.path.empty());
    const fs::path work = scratch.path;
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    Child child({"--headless", "--press", "esc@1", "--console", "stdout", "--wav", "/dev/stdout"}, fds[1],
                work / "err.txt");
    close(fds[1]);
    char buf[4096];
    std::size_t got = 0;
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got += std::size_t(n);
    close(fds[0]);
    EXPECT_EQ(child.wait(), 2);
    EXPECT_EQ(got, 0u);
    EXPECT_NE(slurp(work / "err.txt").find("--console stdout: standard output is the output of --wav"),
              std::string::npos)
        << slurp(work / "err.txt");
}

}  // namespace
