#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "platform/host/run/run.h"

namespace {

namespace fs = std::filesystem;

// Three seconds of mode 13h.
int shortShow() {
    dos::Regs r;
    r.ax = 0x0013;
    dos::intr(0x10, r);
    dos::machine().advanceTo(dos::machine().now() + 3 * pc::kSecond);
    return 0;
}

TEST(Fallback, WithoutADisplayTheRunIsHeadlessAndLeavesAContactSheet) {
    const fs::path dir = fs::path(DEMO_BINARY_DIR) / "fallback-test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string shots = dir.string();
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const char* argv[] = {"show", "--screenshot-dir", shots.c_str()};
    testing::internal::CaptureStderr();
    const int status = host::run(3, argv, {"show", "", shortShow});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_NE(err.find("running headless"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(dir / "show-contact.png")) << err;

    // A show that never ends by itself (the credits without an Escape) is
    // switched off after a minute of virtual time.
    const char* endless[] = {"show", "--screenshot-dir", shots.c_str()};
    testing::internal::CaptureStderr();
    EXPECT_EQ(host::run(3, endless, {"show", "",
                                     [] {
                                         for (;;) dos::machine().advanceTo(dos::machine().now() + pc::kSecond);
                                         return 0;
                                     }}),
              host::kExitStopped);
    const std::string endlessErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(endlessErr.find("at most 60 s"), std::string::npos) << endlessErr;
    // The line at the end names the bound for what it is: no --stop-after was given.
    EXPECT_NE(endlessErr.find("stopped after 60 s of virtual time (the bound of a headless run without a display)"),
              std::string::npos)
        << endlessErr;
    EXPECT_EQ(endlessErr.find("(--stop-after)"), std::string::npos) << endlessErr;

    // Asked for, a window that cannot open is an error.
    const char* insist[] = {"show", "--window"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(host::run(2, insist, {"show", "", shortShow}), host::kExitBadOption);
    testing::internal::GetCapturedStderr();
}

// A display that is set but cannot be reached is named, in one line with
// nothing of the libraries around it.
TEST(Fallback, AnUnreachableDisplayIsNamedInOneLine) {
    const fs::path dir = fs::path(DEMO_BINARY_DIR) / "fallback-unreachable";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string shots = dir.string();
    int n = 4999;
    char socket[64], display[16];
    do {
        std::snprintf(socket, sizeof socket, "/tmp/.X11-unix/X%d", n);
        std::snprintf(display, sizeof display, ":%d", n++);
    } while (fs::exists(socket));
    setenv("DISPLAY", display, 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_RUNTIME_DIR");
    const char* argv[] = {"show", "--screenshot-dir", shots.c_str()};
    testing::internal::CaptureStderr();
    EXPECT_EQ(host::run(3, argv, {"show", "", shortShow}), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind(std::string("show: cannot reach the display '") + display + "' (DISPLAY): running headless", 0),
              0u)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    // With no window there are no presents to log: refused, not left empty.
    const std::string log = (dir / "present.log").string();
    const char* logged[] = {"show", "--screenshot-dir", shots.c_str(), "--present-log", log.c_str()};
    testing::internal::CaptureStderr();
    EXPECT_EQ(host::run(5, logged, {"show", "", shortShow}), host::kExitBadOption);
    const std::string loggedErr = testing::internal::GetCapturedStderr();
    unsetenv("DISPLAY");
    EXPECT_NE(loggedErr.find("--present-log: no window"), std::string::npos) << loggedErr;
    EXPECT_FALSE(fs::exists(log));
}

}  // namespace
