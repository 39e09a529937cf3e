/*
 * Checks the heap's free counts, block placement, merging and exhaustion, giving each machine its
 * own memory size before rtl calls that name no machine.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/runtime/runtime.h"

namespace {

using rtltest::Machine;

pc::PcSettings withMemory(unsigned kb) {
    pc::PcSettings s;
    s.memoryKB = kb;
    return s;
}

TEST(Heap, FreeAmountIsTheMemorySetting) {
    Machine m(withMemory(480));
    EXPECT_EQ(rtl::MemAvail(), 480u * 1024);
    EXPECT_EQ(rtl::MaxAvail(), 480u * 1024);
    // The rtl calls now answer for this machine, though m is still alive.
    Machine none(withMemory(0));
    EXPECT_EQ(rtl::MemAvail(), 0u);
}

TEST(Heap, BlocksAreNormalisedRoundedAndReturned) {
    Machine m(withMemory(64));
    const pc::FarPtr a = rtl::GetMem(3);
    const pc::FarPtr b = rtl::GetMem(80);
    EXPECT_LT(a.off, 16);
    EXPECT_LT(b.off, 16);
    EXPECT_GE(a.linear(), 0x20000u);
    EXPECT_EQ(b.linear() - a.linear(), 8u);  // 3 bytes take 8
    EXPECT_EQ(rtl::MemAvail(), 64u * 1024 - 88);
    rtl::FreeMem(a, 3);
    EXPECT_EQ(rtl::MemAvail(), 64u * 1024 - 80);
    // The 8-byte hole lies below b and cannot join the tail, so the largest block is 8 less than
    // the total.
    EXPECT_EQ(rtl::MaxAvail(), 64u * 1024 - 88);
    rtl::FreeMem(b, 80);
    EXPECT_EQ(rtl::MaxAvail(), 64u * 1024);  // merged again
    EXPECT_EQ(rtl::GetMem(16), a);           // lowest first
}

TEST(Heap, ExhaustionStopsWith203) {
    // 62 KB is 63488 bytes, 512 short of the request.
    Machine m(withMemory(62));
    try {
        rtl::GetMem(64000);
        FAIL() << "no stop";
    } catch (const pc::ProgramExit& e) {
        EXPECT_EQ(e.status, 203);
    }
    EXPECT_EQ(m.out.substr(0, 18), "Runtime error 203 ");
}

}  // namespace
