// Run-time stops: the report line, the exit status, and what stays as it was.
#include <gtest/gtest.h>


#include "fixture.h"
#include "platform/runtime/console.h"
#include "platform/runtime/runtime.h"

namespace {

using rtltest::Machine;

// Runs body and gives the status it stopped with, or -1 when it returned normally. Halt keeps 8
// bits, so -1 can't be mistaken for one of its statuses. Exceptions other than ProgramExit pass
// through and fail the test.
int stopStatus(const std::function<void()>& body) {
    try {
        body();
    } catch (const pc::ProgramExit& e) {
        return e.status;
    }
    return -1;
}

// A default argument is evaluated where the function is called, so this gives the caller's
// position, not its own.
rtl::Site here(rtl::Site s = rtl::Site::current()) { return s; }

TEST(RunError, ReportLineAndStatus) {
    Machine m;
    // Taken once and passed to both RunError and ReportLine, so that the two lines can be compared
    // in full, address included.
    const rtl::Site site = here();
    EXPECT_EQ(stopStatus([&] { rtl::RunError(201, site); }), 201);
    EXPECT_TRUE(rtltest::isReportLine(m.out, "201")) << m.out;
    EXPECT_EQ(m.out, rtl::ReportLine(201, site));
    // Drawn at the cursor of the text screen, which is then on the next row.
    EXPECT_EQ(m.textRow(0), m.out.substr(0, m.out.size() - 2));
    // The high byte is the row and the low byte the column: row 1, column 0.
    EXPECT_EQ(m.pc->machine.rawRead16(pc::bda::at(pc::bda::kCursorPos)), 0x0100);
}

TEST(RunError, LocationIsStableAndDiffersBySite) {
    // a and b have to stay on one line and c on another, or the comparisons below lose their
    // meaning.
    const rtl::Site a = here(), b = here();
    const rtl::Site c = here();
    EXPECT_EQ(rtl::LocationOf(a), rtl::LocationOf(a));
    EXPECT_NE(rtl::LocationOf(a), rtl::LocationOf(b));  // same line, other column
    EXPECT_NE(rtl::LocationOf(a), rtl::LocationOf(c));
    EXPECT_EQ(rtl::LocationOf(a).seg, rtl::LocationOf(c).seg);  // one file, one segment
    EXPECT_EQ(rtl::ReportLine(5, a).substr(0, 18), "Runtime error 005 ");
}

TEST(RunError, NothingIsRestored) {
    Machine m;
    pc::Regs r;
    // Function 0 of the video interrupt with mode 13h: 320 by 200 pixels, one byte each, from
    // 0xA0000.
    r.ax = 0x0013;
    dos::intr(0x10, r);
    m.pc->machine.rawWrite8(0xA0000 + 100, 0x2A);
    // Selects palette entry 5 for writing; the three writes that follow are its red, green and
    // blue.
    dos::outp(0x3C8, 5);
    dos::outp(0x3C9, 1);
    dos::outp(0x3C9, 2);
    dos::outp(0x3C9, 3);
    EXPECT_EQ(stopStatus([] { rtl::RunError(203); }), 203);
    EXPECT_EQ(m.pc->videoBios.mode(), 0x13);
    EXPECT_EQ(m.pc->machine.rawRead8(0xA0000 + 100), 0x2A);
    // The top eight pixel rows, where a line of text would land, must hold nothing but the pixel
    // set above: in this mode the report isn't drawn over the picture.
    for (int i = 0; i < 320 * 8; ++i)
        if (i != 100) {
            ASSERT_EQ(m.pc->machine.rawRead8(0xA0000u + unsigned(i)), 0) << i;
        }
    // Reading has its own index port, and the three parts come back in the order they were
    // written.
    dos::outp(0x3C7, 5);
    EXPECT_EQ(dos::inp(0x3C9), 1);
    EXPECT_EQ(dos::inp(0x3C9), 2);
    EXPECT_EQ(dos::inp(0x3C9), 3);
    EXPECT_EQ(m.out.substr(0, 17), "Runtime error 203");  // still reaches the terminal
}

TEST(Checks, OutOfRangeStopsWith201) {
    struct Case {
        const char* what;
        std::function<long()> check;
        long expect;  // -1: a stop
    };
    // Limits are tried on both sides. Index excludes its second argument, so 43199 of 43200 passes
    // and 43200 stops, while Checked includes both of its bounds, so 5 in 5..5 passes.
    const Case cases[] = {
        {"byte 0", [] { return long(rtl::Byte(0)); }, 0},
        {"byte 255", [] { return long(rtl::Byte(255)); }, 255},
        {"byte 256", [] { return long(rtl::Byte(256)); }, -1},
        {"byte -1", [] { return long(rtl::Byte(-1)); }, -1},
        {"word 65535", [] { return long(rtl::Word(65535)); }, 65535},
        {"word 65536", [] { return long(rtl::Word(65536)); }, -1},
        {"word -896", [] { return long(rtl::Word(-896)); }, -1},
        {"index 43199 of 43200", [] { return long(rtl::Index(43199, 43200)); }, 43199},
        {"index 43200 of 43200", [] { return long(rtl::Index(43200, 43200)); }, -1},
        {"index -1", [] { return long(rtl::Index(-1, 10)); }, -1},
        {"checked 5 in 5..5", [] { return rtl::Checked(5, 5, 5); }, 5},
        {"checked 4 in 5..9", [] { return rtl::Checked(4, 5, 9); }, -1},
    };
    for (const Case& c : cases) {
        Machine m;
        // A value that no case expects, so a check that never assigned its result can't pass for a
        // good one.
        long got = -2;
        const int status = stopStatus([&] { got = c.check(); });
        if (c.expect < 0) {
            EXPECT_EQ(status, 201) << c.what;
            EXPECT_EQ(m.out.substr(0, 18), "Runtime error 201 ") << c.what;
        } else {
            EXPECT_EQ(status, -1) << c.what;
            EXPECT_EQ(got, c.expect) << c.what;
            EXPECT_EQ(m.out, "") << c.what;
        }
    }
}

TEST(Checks, DivisionByZeroStopsWith200) {
    struct Case {
        const char* what;
        std::function<long()> divide;
        long expect;
        bool stops;
    };
    // Quotients are cut toward zero and a remainder takes the dividend's sign: -7 div 2 is -3, and
    // -7 mod 2 is -1, which the added 2 turns into 1. LONG_MIN div -1 has no long result, as it
    // would be LONG_MAX + 1, so it stops like a zero divisor, and so does the matching mod.
    const Case cases[] = {
        {"64 div 1", [] { return rtl::Div(64, 1); }, 64, false},
        {"64 div 3", [] { return rtl::Div(64, 3); }, 21, false},
        {"-7 div 2", [] { return rtl::Div(-7, 2); }, -3, false},
        {"64 div 0", [] { return rtl::Div(64, 0); }, 0, true},
        {"0 div 0", [] { return rtl::Div(0, 0); }, 0, true},
        {"min div -1", [] { return rtl::Div(LONG_MIN, -1); }, 0, true},
        {"min + 1 div -1", [] { return rtl::Div(LONG_MIN + 1, -1) == LONG_MAX; }, 1, false},
        {"min div 1", [] { return rtl::Div(LONG_MIN, 1) == LONG_MIN; }, 1, false},
        {"47 mod 46", [] { return rtl::Mod(47, 46); }, 1, false},
        {"-7 mod 2", [] { return rtl::Mod(-7, 2) + 2; }, 1, false},
        {"5 mod 0", [] { return rtl::Mod(5, 0); }, 0, true},
        {"-7 mod -2", [] { return rtl::Mod(-7, -2) + 2; }, 1, false},
        {"7 mod -2", [] { return rtl::Mod(7, -2); }, 1, false},
        {"min mod -1", [] { return rtl::Mod(LONG_MIN, -1); }, 0, true},
        {"min + 1 mod -1", [] { return rtl::Mod(LONG_MIN + 1, -1); }, 0, false},
        {"min mod 2", [] { return rtl::Mod(LONG_MIN, 2); }, 0, false},
    };
    for (const Case& c : cases) {
        Machine m;
        long got = -2;
        const int status = stopStatus([&] { got = c.divide(); });
        // When a stop is due, expect is not looked at.
        if (c.stops) {
            EXPECT_EQ(status, 200) << c.what;
            EXPECT_TRUE(rtltest::isReportLine(m.out, "200")) << c.what << ": " << m.out;
        } else {
            EXPECT_EQ(status, -1) << c.what;
            EXPECT_EQ(got, c.expect) << c.what;
            EXPECT_EQ(m.out, "") << c.what;
        }
    }
}

TEST(Checks, EachSiteHasItsOwnLocation) {
    // A new machine for each report keeps the texts apart; the status is dropped because only the
    // address matters here.
    auto reportOf = [](const std::function<void()>& body) {
        Machine m;
        stopStatus(body);
        return m.out;
    };
    // This call and the next are alike on purpose and must stay on separate lines, since only
    // their positions tell them apart.
    const std::string first = reportOf([] { rtl::Byte(300); });
    const std::string again = reportOf([] { rtl::Byte(300); });
    const std::string other = reportOf([] { rtl::Word(-1); });
    EXPECT_NE(first, again);  // another line
    EXPECT_NE(first, other);
    // 25 characters reach just past the segment: 21 for "Runtime error 201 at " and 4 hex digits.
    // The offsets are left out.
    EXPECT_EQ(first.substr(0, 25), other.substr(0, 25));  // same file: same segment
}

TEST(Halt, EndsWithTheStatus) {
    Machine m;
    // One machine serves all three calls: a halt leaves it usable, and unlike a run-time error
    // prints nothing.
    EXPECT_EQ(stopStatus([] { rtl::Halt(0); }), 0);
    EXPECT_EQ(stopStatus([] { rtl::Halt(1); }), 1);
    EXPECT_EQ(stopStatus([] { rtl::Halt(300); }), 300 & 0xFF);  // DOS keeps 8 bits
    EXPECT_EQ(m.out, "");
}

TEST(Halt, WorksWithoutDos) {
    // A machine without the Pc around it. It is declared before the binding so that it outlives
    // it.
    pc::Machine bare;
    dos::Bind bind(bare);
    EXPECT_EQ(stopStatus([] { rtl::Halt(7); }), 7);
    EXPECT_EQ(stopStatus([] { rtl::GetMem(16); }), 203);  // no DOS memory: an empty heap
}

TEST(Delay, AdvancesVirtualTimeRunningEvents) {
    Machine m;
    pc::Machine& mm = m.pc->machine;
    const pc::Ticks start = mm.now();
    // Stays -1 if the event never runs.
    pc::Ticks ranAt = -1;
    mm.schedule(start + 40 * pc::kMillisecond, [&] { ranAt = mm.now(); });
    rtl::Delay(100);
    EXPECT_EQ(mm.now(), start + 100 * pc::kMillisecond);
    // The event must see its own due time, 40 ms in, not the end of the delay, so the clock has to
    // stop at events on the way.
    EXPECT_EQ(ranAt, start + 40 * pc::kMillisecond);
    rtl::Delay(0);
    EXPECT_EQ(mm.now(), start + 100 * pc::kMillisecond);
}

}  // namespace
