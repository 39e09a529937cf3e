/*
 * Runs headless programs that look for a key in different ways and checks how the host ends them
 * when no key is left to come. A table pairs each program and its options with the expected
 * status, message and virtual stop time, and one loop runs the cases in turn. The polling programs
 * move the virtual clock themselves and carry a bound of their own, so a host that fails to stop
 * them causes a failed check, not a hang.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/run/run.h"
#include "platform/keyboard/keyboard.h"

namespace {

// The bound lies beyond every stop time in the table, the latest being just over 100 s, so this
// status means that the host did not stop the program.
constexpr int kGaveUp = 99;  // the program's own bound: 300 s of virtual time

bool pastBound() { return dos::machine().now() > 300 * pc::kSecond; }

// Looks at the keyboard's data port each 1/70 s, as the credits do.
int pollsThePort() {
    while (!pastBound()) {
        // Only Escape's make code ends the loop; the key of a@5 leaves it polling.
        if (dos::inp(0x60) == 0x01) return 0;  // Escape
        dos::machine().advanceTo(dos::machine().now() + pc::kSecond / 70);
    }
    return kGaveUp;
}

// Asks the BIOS whether a key is waiting (INT 16h AH=01h).
int peeksTheBios() {
    while (!pastBound()) {
        dos::Regs r;
        r.ax = 0x0100;
        dos::intr(0x16, r);
        // A set zero flag means that no key is waiting. The call returns either way, so the loop
        // has to move time on itself.
        if (!(r.flags & dos::Regs::kZero)) return 0;
        dos::machine().advanceTo(dos::machine().now() + pc::kSecond / 70);
    }
    return kGaveUp;
}

// Waits for a key (INT 16h AH=00h).
int readsAKey() {
    dos::Regs r;
    r.ax = 0x0000;
    // When no press is left to come, the host ends the run inside this call and the return below
    // is not reached.
    dos::intr(0x16, r);
    return 0;
}

// Never looks at the keyboard: a long show that ends by itself.
int neverLooks() {
    // Longer than the 60 s after which the polling programs are stopped, yet this run must end
    // with 0: the limit is for programs that look for a key.
    dos::machine().advanceTo(dos::machine().now() + 100 * pc::kSecond);
    return 0;
}

struct Case {
    const char* what;
    int (*program)();
    std::vector<std::string> args;
    int status;
    double stoppedAt;  // virtual seconds in the message; 0: none
    // Null when the run must leave standard error empty.
    const char* message;
};

TEST(NoKeyComing, AHeadlessRunThatLooksForAKeyNoOneCanPressEnds) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // The minute counts from the last press: after a@5 the stop falls at 5 + 60 = 65 s.
    const Case cases[] = {
        {"polls the port", pollsThePort, {}, host::kExitStopped, 60, "no key can come any more"},
        {"polls after the last press", pollsThePort, {"--press", "a@5"}, host::kExitStopped, 65,
         "no key can come any more"},
        {"polls until its Escape", pollsThePort, {"--press", "esc@5"}, 0, 0, nullptr},
        {"peeks", peeksTheBios, {}, host::kExitStopped, 60, "no key can come any more"},
        {"--stop-after bounds it instead", peeksTheBios, {"--stop-after", "20"}, host::kExitStopped, 20,
         "--stop-after"},
        // Past the last minute: --stop-after alone bounds the run.
        {"--stop-after beyond the last minute", pollsThePort, {"--stop-after", "100"}, host::kExitStopped, 100,
         "--stop-after"},
        {"--stop-after beyond it, peeking", peeksTheBios, {"--stop-after", "61.35"}, host::kExitStopped, 61.35,
         "--stop-after"},
        {"--stop-after of six decimals", pollsThePort, {"--stop-after", "100.000001"}, host::kExitStopped,
         100.000001, "stopped after 100.000001 s of virtual time (--stop-after)"},
        {"--stop-after beyond it, after a press", pollsThePort, {"--press", "a@5", "--stop-after", "93.7"},
         host::kExitStopped, 93.7, "--stop-after"},
        {"waits for a key", readsAKey, {}, pc::kExitNoKeyComing, 0, "waits for a key"},
        {"never looks", neverLooks, {}, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const char*> argv{"show", "--headless"};
        for (const auto& a : c.args) argv.push_back(a.c_str());
        testing::internal::CaptureStderr();
        const int status = host::run(int(argv.size()), argv.data(), {"show", "", c.program});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << err;
        if (c.message) {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        if (c.stoppedAt > 0) {
            const auto at = err.find("stopped after ");
            ASSERT_NE(at, std::string::npos) << err;
            // Skips the 14 characters of "stopped after "; atof ends at the space behind the
            // number.
            const double seconds = std::atof(err.c_str() + at + 14);
            // The stop may come slightly late but not early: for 61.35 the message must give at
            // least 61.35 and less than 61.55.
            EXPECT_GE(seconds, c.stoppedAt) << err;
            EXPECT_LT(seconds, c.stoppedAt + 0.2) << err;
        }
    }
}

}  // namespace
