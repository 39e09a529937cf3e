/*
 * Checks which descriptors count as redirected output, and that the credits program acts on it.
 * The first test calls host::isRedirection directly on one descriptor of each kind. The second
 * spawns the real credits binary several times with different standard outputs and compares the
 * frame logs it leaves, so a change of drawing shows as a change of text. Both work in a folder
 * that the fixture makes before each test and removes after it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/host/run/run.h"
#include "tests/support/files.h"

// POSIX leaves this declaration to the program; the spawned credits get this process's environment
// through it.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using testsupport::slurp;

class ConsoleRule : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run side by side out of each other's
        // folder.
        work = fs::temp_directory_path() /
               ("console-rule-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(work);
        fs::create_directories(work);
    }
    void TearDown() override { fs::remove_all(work); }
    fs::path work;
};

// What DOS redirection stands for is a file or a pipe; everything else is the
// console the program draws on.
TEST_F(ConsoleRule, OnlyFilesPipesAndFifosAreRedirections) {
    const int file = open((work / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_EQ(mkfifo((work / "fifo").c_str(), 0600), 0);
    // Opened for both reading and writing because, on Linux, a write-only open of a FIFO blocks
    // until a reader appears.
    const int fifo = open((work / "fifo").c_str(), O_RDWR);
    const int devNull = open("/dev/null", O_WRONLY);
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    // This must stay the last descriptor opened: a new one takes the lowest free number, so a
    // later open would bring this number back to life and the case would no longer test a closed
    // descriptor.
    const int closed = open("/dev/null", O_WRONLY);
    close(closed);

    const struct {
        const char* what;
        int fd;
        bool redirection;
    } cases[] = {
        {"a regular file", file, true},
        {"a pipe", pipeFds[1], true},
        {"a FIFO", fifo, true},
        {"/dev/null", devNull, false},
        {"a socket (a desktop's journal)", sockets[0], false},
        {"a terminal", terminal, false},
        {"a closed descriptor", closed, false},
    };
    for (const auto& c : cases) {
        // A negative number means the setup failed, which is reported here rather than passed off
        // as a result; the deliberately closed descriptor is let through.
        if (c.fd < 0 && c.fd != closed) {
            ADD_FAILURE() << "could not open " << c.what;
            continue;
        }
        EXPECT_EQ(host::isRedirection(c.fd), c.redirection) << c.what;
    }
    // The closed descriptor is left out, since its number was already given back.
    for (int fd : {file, pipeFds[0], pipeFds[1], fifo, devNull, sockets[0], sockets[1], terminal})
        if (fd >= 0) close(fd);
}

// The credits' frame log with standard output on `out` (a path opened for
// writing) and the extra arguments.
std::string creditsFrames(const fs::path& work, const std::string& name, const fs::path& out,
                          std::vector<std::string> extra) {
    const std::string credits = std::string(DEMO_BINARY_DIR) + "/credits/credits";
    // The log and the error file are both named after the run, so each call in one folder needs
    // its own name.
    const fs::path log = work / (name + ".log");
    // Bounded in virtual time: credits that never see their Escape stop at 30 s (status 124).
    std::vector<std::string> args{credits, "--headless", "--no-player", "--press", "esc@2", "--stop-after", "30",
                                  "--frame-log", log.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    // These pointers lead into the strings of args, so they are taken only after the last
    // insertion, which could move the strings; the list ends with the null that posix_spawn
    // expects.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opens take place in the child, so the test's own standard output and error stay as they
    // are.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (work / (name + ".err")).c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, credits.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a string.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": " << slurp(work / (name + ".err"));
    return slurp(log);
}

// Launched with standard output on /dev/null (a desktop menu, a service), the
// credits draw their line; into a file they write it there instead; --console
// decides whatever standard output is.
TEST_F(ConsoleRule, TheCreditsDrawTheirLineUnlessStandardOutputIsAFile) {
    // Two runs with the console forced give the reference logs for the comparisons below.
    const std::string drawn = creditsFrames(work, "screen", work / "screen.txt", {"--console", "screen"});
    const std::string written = creditsFrames(work, "stdout", work / "stdout.txt", {"--console", "stdout"});
    ASSERT_FALSE(drawn.empty());
    // If both references were equal, the comparisons below would pass whichever way the credits
    // had chosen.
    ASSERT_NE(drawn, written) << "the credit line changes no frame";
    EXPECT_EQ(creditsFrames(work, "null", "/dev/null", {}), drawn) << "on /dev/null";
    EXPECT_EQ(creditsFrames(work, "file", work / "file.txt", {}), written) << "into a file";
    EXPECT_FALSE(slurp(work / "file.txt").empty()) << "the line goes into the file";
    EXPECT_EQ(creditsFrames(work, "file-screen", work / "file-screen.txt", {"--console", "screen"}), drawn)
        << "--console screen into a file";
    EXPECT_EQ(creditsFrames(work, "null-stdout", "/dev/null", {"--console", "stdout"}), written)
        << "--console stdout on /dev/null";
}

}  // namespace
