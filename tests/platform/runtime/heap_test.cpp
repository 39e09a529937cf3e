/*
 * Checks the run-time's heap through the amounts it reports, the addresses it gives out and the
 * stops it raises. A test builds a Machine with a chosen memory size, and the rtl calls then act
 * on that bound machine without being passed it. Stops arrive as pc::ProgramExit, so the tests
 * catch it and compare the status: 203 for a request that doesn't fit, 204 for a bad release.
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
    // Bound while m is still alive: the query below must follow the newer machine and give 0, not
    // 480 KB.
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
    // The 8 bytes freed at the bottom are cut off from the rest by b, so they count in MemAvail
    // but not in the largest block.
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

namespace {

// The intro's requests in their order: Gfx and Mouse start-up blocks, the two
// picture halves, then a loader work block taken and returned per load.
enum Point { kGfx, kMouse, kPicTop, kPicBottom, kWork, kNone };

Point firstStop() {
    // Set before each request, so that when one stops, it names the request under way.
    Point at = kGfx;
    try {
        rtl::GetMem(64000);
        at = kMouse;
        rtl::GetMem(80);
        at = kPicTop;
        const pc::FarPtr top = rtl::GetMem(43200);
        at = kPicBottom;
        const pc::FarPtr bottom = rtl::GetMem(43200);
        at = kWork;
        // The second pass fits in a tight heap only if the first block really came back.
        for (int load = 0; load < 2; ++load) rtl::FreeMem(rtl::GetMem(64000), 64000);
        rtl::FreeMem(top, 43200);
        rtl::FreeMem(bottom, 43200);
        return kNone;
    } catch (const pc::ProgramExit& e) {
        EXPECT_EQ(e.status, 203);
        return at;
    }
}

TEST(Heap, IntroRequestsStopJustBelowAndPassJustAbove) {
    struct Case {
        unsigned kb;
        std::uint32_t bytes;  // when set, instead of kb
        Point stop;
    };
    // The running totals are 64000, 64080, 107280, 150480 and, with the work block, 214480 bytes.
    // So 104 KB (106496) fails at the top half and 105 KB (107520) passes it; 209 KB (214016)
    // fails at the work block and 210 KB (215040) passes.
    const Case table[] = {
        {0, 0, kGfx},          {62, 0, kGfx},
        {0, 64000 + 64, kMouse},  // just below 64080, in 16-byte steps
        {0, 64080, kPicTop},
        {104, 0, kPicTop},     {105, 0, kPicBottom}, {146, 0, kPicBottom}, {147, 0, kWork},
        {209, 0, kWork},       {210, 0, kNone},      {480, 0, kNone},
    };
    for (const Case& c : table) {
        pc::PcSettings s;
        s.memoryKB = c.kb;
        s.memoryBytes = c.bytes;
        Machine m(s);
        EXPECT_EQ(firstStop(), c.stop) << c.kb << " KB, " << c.bytes << " bytes";
    }
}

TEST(Heap, FreeMemOfAForeignBlockStopsWith204) {
    // In order: a null pointer, an address below the heap, a pointer inside a block, a block freed
    // twice, and a size that isn't the one requested.
    const std::function<void()> bad[] = {
        [] { rtl::FreeMem(pc::FarPtr{}, 16); },
        [] { rtl::FreeMem(pc::FarPtr{0x1000, 0}, 16); },
        [] { rtl::FreeMem(rtl::GetMem(16) + 4, 16); },
        [] {
            const pc::FarPtr p = rtl::GetMem(16);
            rtl::FreeMem(p, 16);
            rtl::FreeMem(p, 16);
        },
        [] { rtl::FreeMem(rtl::GetMem(16), 32); },
    };
    for (const auto& body : bad) {
        Machine m(withMemory(1));
        // Keeps a live block in the heap, leaving 512 bytes for the bodies' own requests.
        rtl::GetMem(512);
        int status = -1;
        try {
            body();
        } catch (const pc::ProgramExit& e) {
            status = e.status;
        }
        EXPECT_EQ(status, 204);
    }
}

}  // namespace
