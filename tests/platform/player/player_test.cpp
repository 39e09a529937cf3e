// The resident player stand-in: detection, the block and id string, both
// command forms, and ticks, positions and the mark against virtual time.
#include <gtest/gtest.h>

#include <string>

#include "platform/pc.h"
#include "platform/player/player.h"

namespace {

using pc::FarPtr;
using pc::kMillisecond;
using pc::kSecond;
namespace block = pc::player::block;

// Drives the resident player the way a program does: INT 2Fh finds it, the answer leads to a block
// in memory, and the block holds two far entries that take command codes. The fixture looks the
// block up once, issues commands through the stack entry and reads the counters, song position and
// mark straight from memory. Timing tests note the virtual time at which a command was given and
// work out each deadline from that instant. Several tests clear the mark or the tick counter by
// hand after code 0, before the first tick is due.
constexpr pc::Ticks kTick = 20 * kMillisecond;  // 50 ticks a second

class PlayerTest : public ::testing::Test {
protected:
    pc::Pc p;
    pc::Machine& m = p.machine;

    // AX, BX and CX together form the request. The answer comes back in the same registers, with
    // ES:DI pointing at the id string.
    pc::Regs detect() {
        pc::Regs r;
        r.ax = 0x515A;
        r.bx = 0x4B6F;
        r.cx = 0x626E;
        m.intr(0x2F, r);
        return r;
    }
    // The block as the detection hands it out (found once: each call costs time).
    FarPtr blockPtr() {
        if (block_.isNull()) {
            const pc::Regs r = detect();
            // The block's address lies in the four bytes before the id: the offset at id - 4, the
            // segment at id - 2.
            const FarPtr id{r.es, r.di};
            block_ = FarPtr{m.rawRead16(id - 2), m.rawRead16(id - 4)};
        }
        return block_;
    }
    // Null means that detection has not run yet in this test.
    FarPtr block_{};
    // A far pointer is stored with its offset word first and its segment two bytes above, so the
    // second word read is the first argument here.
    FarPtr farAt(FarPtr b, std::uint16_t off) { return FarPtr{m.rawRead16(b + off + 2), m.rawRead16(b + off)}; }
    // The stack form, as the intro calls it; the time at which the player took the code.
    pc::Ticks command(std::uint16_t code) {
        pc::Regs r;
        r.ax = code;
        const FarPtr entry = farAt(blockPtr(), block::kStackEntry);
        // Taken after blockPtr(), whose first use runs the detection and costs time. Read any
        // earlier, the stamp would lie before the start of the song and exact tick checks would
        // miss.
        const pc::Ticks at = m.now();
        m.callFarStack(entry, code, r);
        return at;
    }
    // A raw read, unlike the peek8 with which the polling tests let time pass.
    std::uint8_t byte(std::uint16_t off) { return m.rawRead8((blockPtr() + off).linear()); }
    std::uint32_t ticks() { return m.rawRead32(blockPtr() + block::kTicks); }
};

}  // namespace

TEST_F(PlayerTest, DetectionAnswerAndLayout) {
    const pc::Regs r = detect();
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bx, pc::player::kAnswerBx);
    EXPECT_EQ(r.cx, pc::player::kAnswerCx);
    const FarPtr id{r.es, r.di};
    // The id is a counted string: its first byte is the length and the text starts one byte on,
    // without a terminator to look for.
    const std::uint8_t length = m.rawRead8(id.linear());
    std::string text(length, '\0');
    m.copyOut(text.data(), id + 1, length);
    EXPECT_EQ(text, pc::player::kIdText);
    EXPECT_LT(length, 128);

    const FarPtr b = blockPtr();
    EXPECT_EQ(b, pc::player::kBlock);
    // The block and the id lie in the player's memory, below the program's.
    for (FarPtr at : {b, b + 0x52C, id, id + length, farAt(b, block::kStackEntry), farAt(b, block::kRegisterEntry)}) {
        EXPECT_GE(at.linear(), pc::segment::base(pc::segment::kPlayer));
        // The upper bound is exclusive: the base of the segment after kPlayerLast, so bytes of
        // that last paragraph still pass.
        EXPECT_LT(at.linear(), pc::segment::base(std::uint16_t(pc::segment::kPlayerLast + 1)));
    }
    EXPECT_TRUE(m.hasService(farAt(b, block::kStackEntry)));
    EXPECT_TRUE(m.hasService(farAt(b, block::kRegisterEntry)));
    EXPECT_NE(farAt(b, block::kStackEntry), farAt(b, block::kRegisterEntry));
    // Nothing plays before a command: channel records and the message bytes are 0.
    for (std::uint16_t off = block::kChannels; off <= 0x52C; ++off) ASSERT_EQ(byte(off), 0) << off;
    EXPECT_EQ(byte(block::kMessageFlag), 0);
}

TEST(Player, OtherMultiplexCallsPassOn) {
    pc::Machine m;
    int reached = 0;
    // This handler has to be in the vector before install(), so that the player finds it there and
    // has something to pass calls on to.
    m.setVector(0x2F, m.installRomService([&](pc::Machine&, pc::Regs& r) {
        ++reached;
        r.ax = 0x00FF;
    }));
    pc::Player player(m);
    player.install();
    pc::Regs r;
    r.ax = 0x1600;
    m.intr(0x2F, r);
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(r.ax, 0x00FF);
    r = {};
    r.ax = 0x515A;
    r.bx = 0x4B6F;
    // AX and BX still match, so a player that looked at those two alone would answer and leave the
    // count at 1.
    r.cx = 0x626F;  // one bit off the request
    m.intr(0x2F, r);
    EXPECT_EQ(reached, 2);
}

TEST(Player, WithoutThePlayerDetectionComesBackUnchanged) {
    pc::PcSettings s;
    s.player = false;
    pc::Pc p(s);
    pc::Regs r;
    r.ax = 0x515A;
    r.bx = 0x4B6F;
    r.cx = 0x626E;
    const pc::Regs before = r;
    p.machine.intr(0x2F, r);
    EXPECT_EQ(r, before);
}

TEST_F(PlayerTest, BothFormsLeaveTheStackBalanced) {
    const FarPtr b = blockPtr();
    const FarPtr sp = m.stackPointer();
    pc::Regs r;
    m.callFarStack(farAt(b, block::kStackEntry), pc::player::kPlay, r);
    EXPECT_EQ(m.stackPointer(), sp);
    EXPECT_TRUE(p.player.playing());
    r.ax = pc::player::kStop;
    m.callFar(farAt(b, block::kRegisterEntry), r);
    EXPECT_EQ(m.stackPointer(), sp);
    EXPECT_FALSE(p.player.playing());
    r.ax = pc::player::kPlay;
    m.callFar(farAt(b, block::kRegisterEntry), r);
    EXPECT_TRUE(p.player.playing());
    // The stack form reads its code from the stack, not from AX.
    r.ax = pc::player::kPlay;
    m.callFarStack(farAt(b, block::kStackEntry), pc::player::kStop, r);
    EXPECT_FALSE(p.player.playing());
    EXPECT_EQ(m.stackPointer(), sp);
}

TEST_F(PlayerTest, TicksAndPositionsFollowVirtualTime) {
    m.advanceTo(m.now() + kSecond);
    EXPECT_EQ(ticks(), 0u) << "no ticks before the first command";
    // Code 3 as the very first command starts the timer without starting the song.
    const pc::Ticks t3 = command(3);
    m.advanceTo(t3 + kSecond);
    EXPECT_EQ(ticks(), 50u) << "stopped: the timer keeps counting";
    EXPECT_EQ(byte(block::kSongPosition), 0) << "stopped: the song stands at its start";
    // Code 0 does not restart the counter, so the counts below are differences from this value.
    const std::uint32_t start = ticks();
    const pc::Ticks t0 = command(0);
    // Tick 50 is due at exactly t0 + 50 * 20 ms. One unit of time earlier, 49 have come.
    m.advanceTo(t0 + kSecond - 1);
    EXPECT_EQ(ticks() - start, 49u);
    m.advanceTo(t0 + kSecond);
    EXPECT_EQ(ticks() - start, 50u);
    struct Case {
        int tick;
        int position;
    };
    // A position lasts 96 ticks and there are 60 of them: tick 59 * 96 + 95 = 5759 is the last of
    // position 59, and tick 5760 wraps to position 0.
    for (const Case& c : {Case{95, 0}, Case{96, 1}, Case{191, 1}, Case{192, 2}, Case{45 * 96, 45},
                          Case{59 * 96 + 95, 59}, Case{60 * 96, 0}, Case{61 * 96, 1}}) {
        m.advanceTo(t0 + c.tick * kTick);
        EXPECT_EQ(byte(block::kSongPosition), c.position) << "tick " << c.tick;
        EXPECT_EQ(ticks() - start, std::uint32_t(c.tick));
    }
}

TEST_F(PlayerTest, MarkComesAtThreeAndAHalfSeconds) {
    command(3);
    const pc::Ticks t0 = command(0);
    // The player sets the mark but leaves clearing it to the program, so it has to be 0 before the
    // wait.
    m.rawWrite8((blockPtr() + block::kMark).linear(), 0);
    // 3.5 s are 175 ticks of 20 ms, so the mark belongs to tick 175 and must still be missing just
    // before it.
    m.advanceTo(t0 + 3500 * kMillisecond - 1);
    EXPECT_EQ(byte(block::kMark), 0);
    m.advanceTo(t0 + 3500 * kMillisecond);
    EXPECT_NE(byte(block::kMark), 0);
    // Stop and rewind: position 0, the mark stays, the ticks go on at the song's pace.
    m.advanceTo(t0 + 5 * kSecond);
    command(3);
    EXPECT_EQ(byte(block::kSongPosition), 0);
    EXPECT_NE(byte(block::kMark), 0);
    const std::uint32_t stopped = ticks();
    m.rawWrite8((blockPtr() + block::kMark).linear(), 0);
    // Four seconds, longer than the 3.5 s a playing song needs, so a mark wrongly set while
    // stopped would show.
    m.advanceTo(m.now() + 4 * kSecond);
    EXPECT_EQ(ticks() - stopped, 200u);
    EXPECT_EQ(byte(block::kSongPosition), 0);
    EXPECT_EQ(byte(block::kMark), 0) << "a stopped song sets no mark";
    // Code 0 after code 3: the song from its beginning again.
    const pc::Ticks t1 = command(0);
    m.advanceTo(t1 + 3500 * kMillisecond - 1);
    EXPECT_EQ(byte(block::kMark), 0);
    m.advanceTo(t1 + 3500 * kMillisecond);
    EXPECT_NE(byte(block::kMark), 0);
}

TEST_F(PlayerTest, PollingTheMarkEndsWhenItIsSet) {
    command(3);
    const pc::Ticks t0 = command(0);
    m.rawWrite8((blockPtr() + block::kMark).linear(), 0);
    const FarPtr mark = blockPtr() + block::kMark;
    // Counted so that a mark that never comes fails the test instead of hanging it.
    long reads = 0;
    while (m.peek8(mark) == 0) ASSERT_LT(++reads, 1000000);
    EXPECT_GE(m.now() - t0, 3500 * kMillisecond);
    // The clock may jump over idle reads, but must not land noticeably past the tick that sets the
    // mark.
    EXPECT_LT(m.now() - t0, 3500 * kMillisecond + pc::kMicrosecond);
}

TEST_F(PlayerTest, ServiceCallWritesNothing) {
    command(0);
    // 300 ms are 15 ticks, and the next is due almost 20 ms later, so no tick falls between the
    // two copies and changes the block.
    m.advanceTo(m.now() + 300 * kMillisecond);
    std::vector<std::uint8_t> before(0x800), after(0x800);
    m.copyOut(before.data(), pc::player::kBlock, before.size());
    const pc::Ticks t = m.now();
    pc::Regs r;
    r.ax = 2;
    m.callFar(farAt(blockPtr(), block::kRegisterEntry), r);
    EXPECT_LT(m.now() - t, kTick) << "returns at once";
    m.copyOut(after.data(), pc::player::kBlock, after.size());
    EXPECT_EQ(after, before);
    EXPECT_TRUE(p.player.playing());
}

TEST_F(PlayerTest, WaitingForTicksWithTheServiceCall) {
    // The credits' tick wait: code 2, read the counter, until 25 more have passed.
    command(3);
    const pc::Ticks t0 = command(0);
    const FarPtr b = blockPtr();
    const FarPtr entry = farAt(b, block::kRegisterEntry);
    // The player counts on from whatever it finds here. Cleared before the first tick, the counter
    // reaches 25 at t0 + 500 ms.
    m.rawWrite32(b + block::kTicks, 0);
    int passes = 0;
    for (;;) {
        pc::Regs r;
        r.ax = 2;
        m.callFar(entry, r);
        if (m.peek32(b + block::kTicks) >= 25) break;
        ++passes;
    }
    EXPECT_LT(passes, 25 * 10) << "seen as a poll: the clock jumps from tick to tick";
    EXPECT_GE(m.now() - t0, 25 * kTick);
    EXPECT_LT(m.now() - t0, 26 * kTick);
}

TEST_F(PlayerTest, TicksHeldBackByDisabledInterruptsCatchUp) {
    command(3);
    const std::uint32_t start = ticks();
    const pc::Ticks t0 = command(0);
    m.cli();
    m.advanceTo(t0 + kSecond);
    EXPECT_LE(ticks() - start, 1u);
    m.sti();
    // Adds no time after STI, so the 50 ticks are those held back since t0.
    m.advanceTo(t0 + kSecond);
    EXPECT_EQ(ticks() - start, 50u);
    m.advanceTo(t0 + 2 * kSecond);
    EXPECT_EQ(ticks() - start, 100u) << "the song's clock kept its pace";
}

TEST_F(PlayerTest, RestartWhileATickIsHeldBack) {
    const pc::Ticks t0 = command(0);
    m.cli();
    m.advanceTo(t0 + 3 * kTick);  // a tick waits for STI
    command(3);
    const pc::Ticks t1 = command(0);
    // Read while interrupts are still off, so the waiting tick is not part of the baseline. If it
    // were delivered later, the difference would be 51.
    const std::uint32_t start = ticks();
    m.sti();
    m.advanceTo(t1 + kSecond);
    EXPECT_EQ(ticks() - start, 50u) << "the old run's tick is dropped";
}

TEST_F(PlayerTest, SongIsPluggable) {
    struct Counting : pc::PlayerSong {
        int n = 0;
        void rewind() override { n = 0; }
        pc::Ticks tickLength() const override { return 10 * kMillisecond; }
        Step tick() override {
            ++n;
            // The first value becomes the song position and the second sets the mark: tick 6 gives
            // position 6 and no mark, tick 7 at 70 ms gives position 7 and the mark.
            return Step{std::uint8_t(n), n == 7};
        }
    };
    // The player takes ownership, and the song's own tick length then replaces the 20 ms of the
    // built-in one.
    p.player.setSong(std::make_unique<Counting>());
    const pc::Ticks t0 = command(0);
    m.rawWrite8((blockPtr() + block::kMark).linear(), 0);
    m.advanceTo(t0 + 60 * kMillisecond);
    EXPECT_EQ(byte(block::kSongPosition), 6);
    EXPECT_EQ(byte(block::kMark), 0);
    m.advanceTo(t0 + 70 * kMillisecond);
    EXPECT_EQ(byte(block::kSongPosition), 7);
    EXPECT_NE(byte(block::kMark), 0);
}
