// The services as a program sees them through the host: --press, --no-mouse
// and --no-player on the command line.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dos.h"
#include "platform/host/run/run.h"
#include "platform/keyboard/keyboard.h"

namespace {

// Taking a std::function lets a test's program capture locals by reference and record what it saw;
// the checks follow once host::run has returned.
int runWith(std::vector<const char*> args, std::function<int()> main) {
    std::vector<const char*> argv{"svc", "--headless"};
    argv.insert(argv.end(), args.begin(), args.end());
    return host::run(int(argv.size()), argv.data(), {"svc", "services test", std::move(main)});
}

}  // namespace

TEST(ServicesHost, PressesArriveInOrderAtTheirTimes) {
    std::vector<std::uint16_t> keys;
    std::vector<pc::Ticks> times;
    // The presses are given out of time order, b before a, and must still arrive by time.
    const int status = runWith({"--press", "b@1.5", "--press", "a@0.5+0.2", "--press", "esc@2"}, [&] {
        for (int i = 0; i < 3; ++i) {
            dos::Regs r;
            r.ax = 0x0000;
            dos::intr(0x16, r);
            keys.push_back(r.ax);
            times.push_back(dos::machine().now());
        }
        return 7;
    });
    EXPECT_EQ(status, 7);
    // INT 16h returns the scan code in the high byte and the ASCII code in the low one: 1E61h is
    // scan code 1Eh with 61h, the letter a.
    EXPECT_EQ(keys, (std::vector<std::uint16_t>{0x1E61, 0x3062, 0x011B}));
    ASSERT_EQ(times.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const pc::Ticks want = (std::vector<pc::Ticks>{500, 1500, 2000})[std::size_t(i)] * pc::kMillisecond;
        EXPECT_GE(times[std::size_t(i)], want) << i;
        EXPECT_LT(times[std::size_t(i)], want + 20 * pc::kMillisecond) << i;
    }
}

TEST(ServicesHost, HoldSetsTheBreakTime) {
    std::vector<std::uint8_t> seen;
    runWith({"--press", "space@1+0.25"}, [&] {
        auto& m = dos::machine();
        // Each edge is sampled one millisecond before and exactly on it. The press at 1000 ms
        // gives 39h, which the port still shows at 1249; the release at 1000 + 250 = 1250 ms gives
        // the break code, 39h + 80h = B9h.
        for (pc::Ticks t : {999, 1000, 1249, 1250}) {
            m.advanceTo(t * pc::kMillisecond);
            seen.push_back(dos::inp(0x60));
        }
        return 0;
    });
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{0x00, 0x39, 0x39, 0xB9}));
}

TEST(ServicesHost, WithoutDriverAndPlayer) {
    dos::Regs mouse, player;
    runWith({"--no-mouse", "--no-player"}, [&] {
        // A mouse driver would answer a reset with a nonzero AX, so zero means that none is there.
        dos::intr(0x33, mouse);
        player.ax = 0x515A;
        player.bx = 0x4B6F;
        player.cx = 0x626E;
        dos::intr(0x2F, player);
        return 0;
    });
    // With no player to answer, the three registers must come back holding the values they went in
    // with.
    EXPECT_EQ(mouse.ax, 0x0000);
    EXPECT_EQ(player.ax, 0x515A);
    EXPECT_EQ(player.bx, 0x4B6F);
    EXPECT_EQ(player.cx, 0x626E);
}

TEST(ServicesHost, WaitingForAKeyThatNeverComesEnds) {
    testing::internal::CaptureStderr();
    // No --press is given, so the wait cannot be met and the status comes from the host, not from
    // the program's return 0.
    const int status = runWith({}, [] {
        dos::Regs r;
        dos::intr(0x16, r);
        return 0;
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, pc::kExitNoKeyComing);
    EXPECT_NE(err.find("waits for a key"), std::string::npos) << err;
}
