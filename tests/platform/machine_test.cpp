#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/zeroed_array.h"

namespace {

using pc::FarPtr;
using pc::Machine;
using pc::Regs;
using pc::Ticks;

// A port that answers a fixed value and records what it is told.
struct Recorder : pc::PortDevice {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
    std::uint8_t value = 0x5A;
    std::uint8_t in8(std::uint16_t port) override { return std::uint8_t(value + (port & 1)); }
    void out8(std::uint16_t port, std::uint8_t v) override { writes.emplace_back(port, v); }
    Ticks nextChange(std::uint16_t, Ticks) override { return pc::kNever; }
};

TEST(Machine, FarPointersWrapInsideTheSegmentAndTheMegabyte) {
    EXPECT_EQ((FarPtr{0x1234, 0x0010}.linear()), 0x12350u);
    EXPECT_EQ((FarPtr{0xFFFF, 0x0010}.linear()), 0x00000u);  // past 1 MiB wraps to 0
    EXPECT_EQ((FarPtr{0x2000, 0xFFFF} + 1), (FarPtr{0x2000, 0x0000}));
    Machine m;
    m.poke16(FarPtr{0x2000, 0xFFFF}, 0xBBAA);  // the high byte wraps to offset 0
    EXPECT_EQ(m.rawRead8(0x2FFFF), 0xAA);
    EXPECT_EQ(m.rawRead8(0x20000), 0xBB);
    m.poke32(FarPtr{0x3000, 4}, 0x11223344);
    EXPECT_EQ(m.peek32(FarPtr{0x3000, 4}), 0x11223344u);
    EXPECT_EQ(m.peek16(FarPtr{0x3000, 6}), 0x1122);
}

TEST(Machine, RomIsReadOnlyToProgramsAndTheWindowIsOpenBusWithoutACard) {
    Machine m;
    const std::uint8_t rom[2] = {0x12, 0x34};
    m.loadRom(0xFC000, rom, 2);
    m.poke8(FarPtr{0xFC00, 0}, 0x99);
    EXPECT_EQ(m.peek8(FarPtr{0xFC00, 0}), 0x12);
    EXPECT_EQ(m.peek8(FarPtr{0xA000, 0}), 0xFF);
    m.poke8(FarPtr{0x9FFF, 0xF}, 7);  // last byte of conventional memory
    EXPECT_EQ(m.peek8(FarPtr{0x9000, 0xFFFF}), 7);
}

TEST(Machine, A16BitOutToAnIndexPortIsIndexThenData) {
    Machine m;
    Recorder dev;
    m.mapPorts(0x3C4, 0x3C5, &dev);
    m.out16(0x3C4, 0x0F02);
    ASSERT_EQ(dev.writes.size(), 2u);
    EXPECT_EQ(dev.writes[0], (std::pair<std::uint16_t, std::uint8_t>{0x3C4, 0x02}));
    EXPECT_EQ(dev.writes[1], (std::pair<std::uint16_t, std::uint8_t>{0x3C5, 0x0F}));
    EXPECT_EQ(m.in16(0x3C4), 0x5B5A);
    EXPECT_EQ(m.in8(0x300), 0xFF);  // nothing there
}

TEST(Machine, EachAccessCostsItsFixedTime) {
    Machine m;
    const pc::AccessCost c;
    struct Case {
        const char* what;
        std::function<void(Machine&)> run;
        Ticks cost;
    };
    const FarPtr entry = m.installRomService([](Machine&, Regs&) {});
    m.setVector(0x60, entry);
    m.setStack(0x1000, 0xFFFE);
    const std::vector<Case> cases = {
        {"peek8", [](Machine& mm) { mm.peek8(FarPtr{0x2000, 0}); }, c.memory},
        {"poke16", [](Machine& mm) { mm.poke16(FarPtr{0x2000, 0}, 1); }, c.memory},
        {"peek32", [](Machine& mm) { mm.peek32(FarPtr{0x2000, 0}); }, c.memory},
        {"out8", [](Machine& mm) { mm.out8(0x80, 1); }, c.port},
        {"out16", [](Machine& mm) { mm.out16(0x80, 1); }, 2 * c.port},
        {"in16", [](Machine& mm) { mm.in16(0x80); }, 2 * c.port},
        {"int", [](Machine& mm) { Regs r; mm.intr(0x60, r); }, c.interrupt},
        {"call far", [entry](Machine& mm) { Regs r; mm.callFar(entry, r); }, c.farCall},
        {"call far, stack", [entry](Machine& mm) { Regs r; mm.callFarStack(entry, 3, r); }, c.farCall},
        {"cli", [](Machine& mm) { mm.cli(); }, c.memory},
        {"sti", [](Machine& mm) { mm.sti(); }, c.memory},
    };
    for (const auto& k : cases) {
        const Ticks before = m.now();
        k.run(m);
        EXPECT_EQ(m.now() - before, k.cost) << k.what;
    }
}

TEST(Machine, InterruptsGoThroughTheVectorWithTheRegisterSet) {
    Machine m;
    const FarPtr svc = m.installRomService([](Machine&, Regs& r) {
        r.ax = std::uint16_t(r.bx + r.cx);
        r.es = 0x1234;
        r.setCarry(true);
    });
    m.setVector(0x61, svc);
    EXPECT_EQ(m.vector(0x61), svc);
    EXPECT_EQ(m.rawRead16(FarPtr{0, 0x61 * 4 + 2}), svc.seg);
    Regs r;
    r.bx = 2;
    r.cx = 40;
    m.intr(0x61, r);
    EXPECT_EQ(r.ax, 42);
    EXPECT_EQ(r.es, 0x1234);
    EXPECT_TRUE(r.carry());
    // A vector to a bare IRET changes nothing.
    const std::uint8_t iret = 0xCF;
    m.loadRom(0xFFF53, &iret, 1);
    m.setVector(0x62, FarPtr{0xF000, 0xFF53});
    Regs before;
    before.ax = 0x1111;
    Regs after = before;
    m.intr(0x62, after);
    EXPECT_EQ(after, before);
}


// Services installed at any time are the ones called next: after a call to a
// stub, after a call to another service at that entry, and from inside the
// service being replaced, which finishes its call with its own state.
TEST(Machine, AServiceInstalledLaterIsTheOneCalled) {
    Machine m;
    const FarPtr at{0x2000, 0x0010};
    m.setVector(0x63, at);
    Regs r;
    m.intr(0x63, r);  // nothing there yet: an IRET
    EXPECT_EQ(r.ax, 0);
    m.installService(at, [](Machine&, Regs& r) { r.ax = 1; });
    m.intr(0x63, r);
    EXPECT_EQ(r.ax, 1);
    m.installService(at, [](Machine&, Regs& r) { r.ax = 2; });
    m.intr(0x63, r);
    EXPECT_EQ(r.ax, 2);
    // A service that puts another in its place, then reads its own capture.
    const std::string mine(64, 'x');  // long enough to live on the heap
    m.installService(at, [mine, at](Machine& mm, Regs& r) {
        mm.installService(at, [](Machine&, Regs& r) { r.ax = 4; });
        r.ax = std::uint16_t(mine.size());
    });
    m.intr(0x63, r);
    EXPECT_EQ(r.ax, 64);
    m.intr(0x63, r);
    EXPECT_EQ(r.ax, 4);
    // Two entries that share a place in the record of recent calls.
    const FarPtr other{0x2000, 0x0030};
    m.installService(other, [](Machine&, Regs& r) { r.ax = 5; });
    m.setVector(0x64, other);
    for (int i = 0; i < 2; ++i) {
        m.intr(0x63, r);
        EXPECT_EQ(r.ax, 4);
        m.intr(0x64, r);
        EXPECT_EQ(r.ax, 5);
    }
}
TEST(Machine, FarCallsLeaveTheStackAsTheirFormSays) {
    Machine m;
    m.setStack(0x1000, 0xFFF0);
    std::uint16_t seen = 0;
    // A callee that returns itself with RETF 2, one that leaves the return to
    // its entry stub, and a register-form callee.
    const FarPtr selfReturn = m.installRomService([&](Machine& mm, Regs&) {
        seen = mm.stackArgument();
        mm.returnFar(2);
    });
    const FarPtr stubReturn = m.installRomService([&](Machine& mm, Regs&) { seen = mm.stackArgument(); });
    const FarPtr registers = m.installRomService([](Machine&, Regs& r) { r.ax = 7; });
    Regs r;
    m.callFarStack(selfReturn, 0xBEEF, r);
    EXPECT_EQ(seen, 0xBEEF);
    EXPECT_EQ(m.stackPointer(), (FarPtr{0x1000, 0xFFF0}));
    m.callFarStack(stubReturn, 0xCAFE, r);
    EXPECT_EQ(seen, 0xCAFE);
    EXPECT_EQ(m.stackPointer(), (FarPtr{0x1000, 0xFFF0}));
    m.callFar(registers, r);
    EXPECT_EQ(r.ax, 7);
    EXPECT_EQ(m.stackPointer(), (FarPtr{0x1000, 0xFFF0}));
}

TEST(Machine, EventsRunInTimeOrderAndCancelledOnesNever) {
    Machine m;
    std::string log;
    m.schedule(300, [&] { log += 'c'; });
    m.schedule(100, [&] { log += 'a'; });
    const auto b = m.schedule(200, [&] { log += 'x'; });
    m.schedule(200, [&] { log += 'b'; });
    m.cancel(b);
    m.cancel(b);  // twice is harmless
    m.advanceTo(250);
    EXPECT_EQ(log, "ab");
    EXPECT_EQ(m.now(), 250);
    m.waitForEvent();
    EXPECT_EQ(log, "abc");
    EXPECT_EQ(m.now(), 300);
    EXPECT_THROW(m.waitForEvent(), pc::PowerOff);  // nothing left to wait for
}

TEST(Machine, InterruptEventsWaitForSti) {
    Machine m;
    std::vector<Ticks> ran;
    m.cli();
    const Ticks us = pc::kMicrosecond;
    m.schedule(10 * us, [&] { ran.push_back(m.now()); }, true);
    const auto cancelled = m.schedule(15 * us, [&] { ran.push_back(-1); }, true);
    m.schedule(20 * us, [&] { ran.push_back(m.now()); });  // not an interrupt: runs on time
    m.advanceTo(50 * us);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], 20 * us);
    m.cancel(cancelled);  // held back, then withdrawn
    m.sti();
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[1], 50 * us);
}

TEST(Machine, APollOfMemoryJumpsToTheEventThatChangesIt) {
    Machine m;
    const FarPtr flag{0x2000, 0};
    m.schedule(10 * pc::kMillisecond, [&] { m.rawWrite8(flag.linear(), 1); });
    int reads = 0;
    while (!m.peek8(flag)) ++reads;
    EXPECT_LT(reads, 10);
    EXPECT_GE(m.now(), 10 * pc::kMillisecond);
    EXPECT_LT(m.now(), 10 * pc::kMillisecond + pc::kMicrosecond);
}

TEST(Machine, APollOfAServiceOrAFarCallJumpsWhenTheAnswerCannotChange) {
    Machine m;
    m.setStack(0x1000, 0xFFFE);
    int ticks = 0;
    const FarPtr query = m.installRomService([&](Machine&, Regs& r) { r.ax = std::uint16_t(ticks); });
    m.setVector(0x62, query);
    m.schedule(5 * pc::kMillisecond, [&] { ticks = 1; });
    m.schedule(9 * pc::kMillisecond, [&] { ticks = 2; });
    int calls = 0;
    for (Regs r; r.ax != 1; ++calls) m.intr(0x62, r);
    EXPECT_LT(calls, 10);
    EXPECT_LE(m.now(), 5 * pc::kMillisecond + 2 * m.cost().interrupt);
    for (Regs r; r.ax != 2; ++calls) m.callFar(query, r);
    EXPECT_LT(calls, 20);
    EXPECT_LE(m.now(), 9 * pc::kMillisecond + 2 * m.cost().farCall);
}

TEST(Machine, WritesOrReadsWithEffectsStopTheJump) {
    Machine m;
    Recorder dev;
    m.mapPorts(0x80, 0x80, &dev);
    m.schedule(pc::kSecond, [] {});
    // The same read again and again, but with a write in between: no poll.
    for (int i = 0; i < 100; ++i) {
        m.peek8(FarPtr{0x2000, 0});
        m.poke8(FarPtr{0x2000, 2}, std::uint8_t(i));
    }
    EXPECT_EQ(m.now(), 200 * m.cost().memory);
    // A port without a promise (the default nextChange) is read afresh each time.
    struct Fresh : pc::PortDevice {
        std::uint8_t in8(std::uint16_t) override { return 0; }
        void out8(std::uint16_t, std::uint8_t) override {}
    } fresh;
    m.mapPorts(0x90, 0x90, &fresh);
    const Ticks before = m.now();
    for (int i = 0; i < 100; ++i) m.in8(0x90);
    EXPECT_EQ(m.now() - before, 100 * m.cost().port);
}

// A store is a write for the poll detection only where it changes memory:
// the byte there already, ROM and the window without a card change nothing.
TEST(Machine, OnlyAStoreThatChangesMemoryStopsAPoll) {
    struct Case {
        std::uint32_t linear;
        bool other;  // another byte than the one there
        bool polls;  // the loop is found a poll (the clock jumps to the event)
    };
    const Case cases[] = {
        {0x00400, false, true},  {0x00400, true, false}, {0x9FFFF, false, true}, {0x9FFFF, true, false},
        {0x12345, true, false},  {0xA0000, true, true},  {0xBFFFF, true, true},  {0xF0000, true, true},
    };
    for (const Case& c : cases) {
        Machine m;
        const std::uint8_t rom[1] = {0x42};
        m.loadRom(0xF0000, rom, 1);
        m.rawWrite8(c.linear, 0x42);
        m.schedule(pc::kSecond, [] {});
        const FarPtr at{std::uint16_t(c.linear >> 4), std::uint16_t(c.linear & 15)};
        for (int i = 0; i < 10 && m.now() < pc::kSecond; ++i) {
            m.peek8(FarPtr{0x2000, 0});
            m.poke8(at, c.other ? std::uint8_t(i) : std::uint8_t(0x42));
        }
        if (c.polls) {
            EXPECT_GE(m.now(), pc::kSecond) << std::hex << c.linear << " " << c.other;
        } else {
            EXPECT_EQ(m.now(), 20 * m.cost().memory) << std::hex << c.linear << " " << c.other;
        }
    }
}

TEST(Machine, APollThatNothingCanEndSwitchesTheMachineOff) {
    Machine m;
    Recorder dev;
    m.mapPorts(0x80, 0x80, &dev);
    try {
        for (;;) m.in8(0x80);
    } catch (const pc::PowerOff& e) {
        EXPECT_NE(e.reason.find("never"), std::string::npos);
        EXPECT_NE(e.status, 0);
        return;
    }
}

}  // namespace

namespace {

// Zeroed arrays read zero from end to end and start where they are asked to.
TEST(ZeroedArray, ReadsZeroAndStartsOnItsAlignment) {
    for (std::size_t count : {std::size_t(1), std::size_t(100), std::size_t(4096), std::size_t(65536), std::size_t(300000)}) {
        pc::ZeroedArray<std::uint32_t, 64> cells(count);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(cells.data()) % 64, 0u) << count;
        EXPECT_EQ(cells.size(), count);
        EXPECT_EQ(cells.end() - cells.begin(), std::ptrdiff_t(count));
        for (std::uint32_t v : cells) ASSERT_EQ(v, 0u) << count;
        cells[count - 1] = 5;  // the last element is inside the block
        EXPECT_EQ(cells[count - 1], 5u);
        pc::ZeroedArray<std::uint64_t> plain(count);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(plain.data()) % alignof(std::uint64_t), 0u) << count;
        for (std::uint64_t v : plain) ASSERT_EQ(v, 0u) << count;
    }
}

}  // namespace
