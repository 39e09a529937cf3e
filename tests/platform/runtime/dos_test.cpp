// INT 21h services besides files: memory blocks, exit, vectors, output.
#include <gtest/gtest.h>

#include "fixture.h"

namespace {

using rtltest::Machine;

// Calls INT 21h with the registers each service needs and checks the registers, the carry flag and
// the kernel's state that come back. The memory test builds on itself: each call depends on the
// blocks that earlier ones left.
pc::Regs call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t es = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.es = es;
    dos::intr(0x21, r);
    return r;
}

TEST(Dos, MemoryBlocksFirstFit) {
    pc::PcSettings s;
    s.memoryKB = 16;  // 400h paragraphs
    Machine m(s);
    // A request too large to meet fails with error 8 and reports the largest free block in BX.
    pc::Regs r = call(0x4800, 0xFFFF);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 8);
    EXPECT_EQ(r.bx, 0x400);
    const std::uint16_t a = call(0x4800, 0x100).ax, b = call(0x4800, 0x100).ax, c = call(0x4800, 0x100).ax;
    EXPECT_EQ(a, 0x2000);
    EXPECT_EQ(b, 0x2100);
    EXPECT_EQ(c, 0x2200);
    EXPECT_FALSE(call(0x4900, 0, b).carry());
    // Memory ends at 2400h, so 100h paragraphs are free in the gap and 100h after c, but no 180h
    // in one piece.
    r = call(0x4800, 0x180);  // the gap is too small: after c
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.bx, 0x100);
    EXPECT_EQ(call(0x4800, 0x80).ax, 0x2100);  // into the gap
    // Held now are 100h + 80h + 100h = 280h.
    EXPECT_EQ(m.pc->dosKernel.freeParagraphs(), 0x400u - 0x280);
    r = call(0x4A00, 0x200, c);  // grow c up to the end
    EXPECT_FALSE(r.carry());
    r = call(0x4A00, 0x201, c);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.bx, 0x200);
    // 2180h is where the 80h block at 2100h ends, so it is free memory.
    r = call(0x4900, 0, 0x2180);  // not a block
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 9);
}

TEST(Dos, ExitOutputVersionAndVectors) {
    pc::PcSettings s;
    s.stdoutIsTerminal = false;
    Machine m(s);
    pc::Regs r;
    r.ax = 0x0200;
    r.dx = 'Q';
    dos::intr(0x21, r);
    EXPECT_EQ(m.out, "Q");
    EXPECT_EQ(call(0x3000).al(), 5);
    r = pc::Regs{};
    r.ax = 0x2566;
    r.ds = 0x1234;
    r.dx = 0x5678;
    dos::intr(0x21, r);
    r = call(0x3566);
    EXPECT_EQ(r.es, 0x1234);
    EXPECT_EQ(r.bx, 0x5678);
    try {
        // Exit does not return: it throws, with AL as the status.
        call(0x4C2A);
        FAIL();
    } catch (const pc::ProgramExit& e) {
        EXPECT_EQ(e.status, 0x2A);
    }
}

}  // namespace
