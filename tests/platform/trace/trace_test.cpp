/*
 * Runs the intro and the credits through host::run, or a tracer on a bare PC, and checks the text
 * trace that comes out. A host run writes its trace into kOut; linesOf reads it back, and find and
 * firstOutOfOrder search the lines. The bare PC tests go through Bare instead, whose finish must
 * come before the file is read. Each test has file names of its own in kOut but uses them again
 * from case to case, so a trace has to be read before the next run. The programs' data files must
 * already lie in kPictures.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "credits/credits_loop.h"
#include "intro/intro.h"
#include "platform/dos.h"
#include "platform/host/run/run.h"
#include "platform/pc.h"
#include "platform/trace/tracer.h"
#include "tests/support/files.h"
#include "tools/song/korvex_music.h"

namespace {

namespace fs = std::filesystem;

const fs::path kPictures = fs::path(DEMO_BINARY_DIR) / "intro";
const fs::path kOut = fs::path(DEMO_BINARY_DIR) / "trace-test";

// getline drops the newlines, and a newline at the end of the file adds no empty line, so back()
// is the last line written. A file that cannot be opened gives no lines at all.
std::vector<std::string> linesOf(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A program through the host, headless, with these options added.
int runProgram(const host::Program& program, std::vector<std::string> options) {
    // The test's options follow the defaults, so a --dir of its own comes after kPictures on the
    // command line.
    std::vector<std::string> args = {program.name, "--headless", "--dir", kPictures.string()};
    args.insert(args.end(), options.begin(), options.end());
    // argv points into the strings of args, so args must not change once this is filled.
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    // Googletest allows one capture of a stream at a time, so both are ended below even though
    // their text is dropped; otherwise the next call would abort.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int status = host::run(int(argv.size()), argv.data(), program);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return status;
}

// The programs as their own main() hands them to the host.
const host::Program kIntro{"intro", "", intro::IntroMain, {kKorvexSong, kKorvexSong_size},
                           {intro::kFirstPicture, intro::kSecondPicture}};
const host::Program kCredits{"credits", "", credits::CreditsProgram, {kKorvexSong, kKorvexSong_size}};

int runIntro(std::vector<std::string> options) { return runProgram(kIntro, options); }

// Makes the folder only, not the file. A test that needs a folder that does not exist builds its
// path from kOut by hand.
fs::path outFile(const std::string& name) {
    fs::create_directories(kOut);
    return kOut / name;
}

// The first line that matches, or empty.
std::string find(const std::vector<std::string>& lines, const std::string& pattern) {
    // The search is not anchored: a pattern matches anywhere in a line unless it has its own ^ and
    // $.
    const std::regex re(pattern);
    for (const auto& l : lines) {
        if (std::regex_search(l, re)) return l;
    }
    return {};
}

// The first line whose time is earlier than the line's before it, or empty.
std::string firstOutOfOrder(const std::vector<std::string>& lines) {
    // Starts below zero so that a first line at time 0 passes. Equal times are in order: 5, 7, 7,
    // 6 gives the line with 6. stoll reads the digits up to the first space and throws on a line
    // that does not start with a number.
    long long last = -1;
    for (const auto& l : lines) {
        const long long t = std::stoll(l);
        if (t < last) return l;
        last = t;
    }
    return {};
}

TEST(Trace, EveryKindHasItsLineFormInAShortRun) {
    const fs::path file = outFile("short.txt");
    ASSERT_EQ(runIntro({"--trace", file.string(), "--stop-after", "1"}), host::kExitStopped);
    const auto lines = linesOf(file);
    ASSERT_FALSE(lines.empty());
    // Every line: microseconds, frame, what.
    const std::regex head(R"(^\d+ \d+ \S)");
    for (const auto& l : lines) ASSERT_TRUE(std::regex_search(l, head)) << l;
    // The optional ( ×\d+)? lets a pattern match whether or not equal accesses in a row were
    // folded into one counted line. The patterns that end in $ also fix that nothing follows on
    // the line.
    const char* kinds[][2] = {
        {"ports, 16-bit form", R"(^\d+ \d+ out 3D4 2D13  ; crtc 13 offset = 2D$)"},
        {"ports, byte form", R"(^\d+ \d+ out 3C2 E7  ; miscellaneous output$)"},
        {"ports, read", R"(^\d+ \d+ in 3DA [0-9A-F]{2}( ×\d+)?  ; input status 1)"},
        {"dac", R"(^\d+ \d+ out 3C9 [0-9A-F]{2}( ×\d+)?  ; dac [0-9A-F]{2} (red|green|blue))"},
        {"int", R"(^\d+ \d+ int 10 AX=0013$)"},
        {"int with results", R"(^\d+ \d+ int 33 AX=0000 -> AX=FFFF BX=0002$)"},
        {"player detection", R"(^\d+ \d+ int 2F AX=515A BX=4B6F CX=626E -> AX=0000 BX=6B72 CX=7678)"},
        {"player call", R"(^\d+ \d+ call 0100:0700 code 0003  ; player: stop and rewind$)"},
        {"file open", R"(^\d+ \d+ open korvex02\.dat -> #\d+$)"},
        {"file read", R"(^\d+ \d+ read #\d+ \d+ at [0-9A-F]{4}:[0-9A-F]{4} -> \d+$)"},
        {"file seek", R"(^\d+ \d+ seek #\d+ end\+0 -> \d+$)"},
        {"file close", R"(^\d+ \d+ close #\d+$)"},
        {"heap", R"(^\d+ \d+ getmem 43200 -> [0-9A-F]{4}:[0-9A-F]{4}$)"},
        {"heap release", R"(^\d+ \d+ freemem 64000 at [0-9A-F]{4}:[0-9A-F]{4}$)"},
        {"video", R"(^\d+ \d+ video \d+ stores planes 0123 rows 0-4,475-479 \(10\)$)"},
    };
    // EXPECT rather than ASSERT, so one run reports every kind that is missing.
    for (const auto& [what, pattern] : kinds) EXPECT_NE(find(lines, pattern), "") << what;
    EXPECT_TRUE(std::regex_search(lines.back(), std::regex(R"(^1000000 \d+ off 124 stopped after 1 s)")))
        << lines.back();
    // The credits: their line on standard output, and the player's register-form routine.
    const fs::path credits = outFile("short-credits.txt");
    ASSERT_EQ(runProgram(kCredits, {"--trace", credits.string(), "--stop-after", "0.1"}),
              host::kExitStopped);
    const auto creditLines = linesOf(credits);
    // (\\x08)+ matches a backslash followed by x08 as text: the trace spells out the backspaces
    // that end the program's message instead of holding the raw bytes.
    EXPECT_NE(find(creditLines, R"(^\d+ 0 write #1 \d+ at [0-9A-F]{4}:[0-9A-F]{4} -> \d+ "[a-z]+: [^"]*(\\x08)+"$)"), "");
    EXPECT_NE(find(creditLines, R"(^\d+ 0 call 0100:0704 AX=0000  ; player: play from the start$)"), "");
    EXPECT_NE(find(creditLines, R"(^\d+ \d+ in 060 [0-9A-F]{2}( ×\d+)?  ; keyboard data$)"), "");
    // In time order.
    EXPECT_EQ(firstOutOfOrder(lines), "");
}

// Each pattern also allows "off", since the line that ends the trace is written whatever kinds are
// chosen.
TEST(Trace, OnlyTheKindsAskedFor) {
    struct Case {
        const char* kinds;
        std::regex allowed;
    } cases[] = {
        {"file,heap", std::regex(R"(^\d+ \d+ (open|read|seek|close|getmem|freemem|dos alloc|off) )")},
        {"player", std::regex(R"(^\d+ \d+ (int 2F|call|off) )")},
        {"video", std::regex(R"(^\d+ \d+ (video|off) )")},
    };
    for (const auto& c : cases) {
        const fs::path file = outFile("only.txt");
        ASSERT_EQ(runIntro({"--trace", file.string(), "--trace-only", c.kinds, "--stop-after", "1"}),
                  host::kExitStopped);
        const auto lines = linesOf(file);
        // The end line alone would satisfy the loop below, so a second line is needed to show that
        // the chosen kind was traced at all.
        EXPECT_GE(lines.size(), 2u) << c.kinds;
        for (const auto& l : lines) EXPECT_TRUE(std::regex_search(l, c.allowed)) << c.kinds << ": " << l;
    }
    // Three refusals: kinds without a trace file, a list in which one of the names is unknown, and
    // a file in a folder that does not exist.
    EXPECT_EQ(runIntro({"--trace-only", "ports"}), host::kExitBadOption);
    EXPECT_EQ(runIntro({"--trace", outFile("x.txt").string(), "--trace-only", "ports,disk"}),
              host::kExitBadOption);
    EXPECT_EQ(runIntro({"--trace", (kOut / "no-such-folder" / "t.txt").string()}), host::kExitBadOption);
    // Never over a file the program reads: tried on a copy of its folder, so
    // that a broken check spoils no file of the build.
    const fs::path copy = outFile("pictures");
    // copy_file fails when its target exists, so what an earlier run left must go first.
    fs::remove_all(copy);
    fs::create_directories(copy);
    for (const char* name : {"korvex01.dat", "korvex02.dat"}) fs::copy_file(kPictures / name, copy / name);
    const std::string before = testsupport::slurp(copy / "korvex02.dat");
    EXPECT_EQ(runIntro({"--dir", copy.string(), "--trace", (copy / "korvex02.dat").string()}), host::kExitBadOption);
    // The status alone is not enough: opening the file for writing before refusing it would
    // already have emptied it.
    EXPECT_EQ(testsupport::slurp(copy / "korvex02.dat"), before);
}

TEST(Trace, TheWholeIntroIsSmallAndInTimeOrder) {
    const fs::path file = outFile("whole.txt");
    // The 40 seconds are only a bound. Status 0, and "exit 0" as the last line, show that the
    // intro came to its own end before it; a run that is cut off returns kExitStopped.
    ASSERT_EQ(runIntro({"--trace", file.string(), "--stop-after", "40"}), 0);
    // 16u << 20 is 16777216 bytes, 16 MiB.
    EXPECT_LT(fs::file_size(file), 16u << 20);
    const auto lines = linesOf(file);
    EXPECT_TRUE(std::regex_search(lines.back(), std::regex(R"(^\d+ \d+ exit 0$)"))) << lines.back();
    EXPECT_NE(find(lines, R"( open korvex01\.dat -> #)"), "");
    EXPECT_NE(find(lines, R"( int 33 AX=0004 CX=00F0 DX=003C$)"), "");
    // In time order, frame lines that came during a call or a poll included.
    EXPECT_EQ(firstOutOfOrder(lines), "");
}

TEST(Trace, TheTraceChangesNoFrame) {
    const host::Program& intro = kIntro;
    const host::Program& credits = kCredits;
    struct Case {
        const host::Program& program;
        std::vector<std::string> options;
    } cases[] = {
        {intro, {"--stop-after", "40"}},
        {credits, {"--press", "esc@6", "--stop-after", "20"}},
        {credits, {"--no-player", "--press", "esc@6", "--stop-after", "20"}},
    };
    const fs::path file = outFile("unchanged.txt"), traced = outFile("traced.log"), plain = outFile("plain.log");
    // The two runs differ only in --trace and in where the frame log goes, so any difference
    // between the logs comes from tracing. Both must end by themselves with status 0 before the
    // logs are compared.
    for (const auto& c : cases) {
        auto with = c.options, without = c.options;
        with.insert(with.end(), {"--frame-log", traced.string(), "--trace", file.string()});
        without.insert(without.end(), {"--frame-log", plain.string()});
        ASSERT_EQ(runProgram(c.program, with), 0) << c.program.name;
        ASSERT_EQ(runProgram(c.program, without), 0) << c.program.name;
        EXPECT_EQ(linesOf(traced), linesOf(plain)) << c.program.name << " " << c.options[0];
    }
}

TEST(Trace, EveryWayARunEndsEndsTheTrace) {
    struct Case {
        std::vector<std::string> options;
        // The status turns up again inside the trace: DOS function 4C takes the exit code in AL,
        // so 203 (CB hex) shows as AX=4CCB.
        int status;
        const char* lastLines;  // the end of the trace (a video line may come before the end line)
    } cases[] = {
        {{"--memory", "40"}, 203,
         R"(\n\d+ \d+ runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\n(.*\n)*\d+ \d+ int 21 AX=4CCB\n(.*\n)?\d+ \d+ exit 203\n$)"},
        {{"--no-mouse"}, 1, R"(\n\d+ \d+ int 33 AX=0000\n(.*\n)*\d+ \d+ exit 1\n$)"},
        {{"--stop-after", "0.5"}, host::kExitStopped, R"(\n500000 \d+ off 124 stopped after 0\.5 s of virtual time \(--stop-after\)\n$)"},
    };
    for (const auto& c : cases) {
        const fs::path file = outFile("end.txt");
        std::vector<std::string> options = {"--trace", file.string()};
        options.insert(options.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(runIntro(options), c.status) << c.options[0];
        // Read as one string, because the patterns run over several lines: a dot does not match a
        // newline, so (.*\n)* skips whole lines between the expected ones.
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_TRUE(std::regex_search(text.str(), std::regex(c.lastLines))) << c.options[0] << "\n"
                                                                             << text.str().substr(text.str().size() - 200);
    }
}

// A tracer on a bare PC, for the cases a fixture shows best.
struct Bare {
    // Members are initialised in the order they are declared, and the tracer is built from the
    // machine, the card and the open file, so it must stay after both.
    pc::Pc pc;
    std::FILE* file;
    pc::Tracer tracer;
    explicit Bare(const fs::path& path, std::uint64_t limit = pc::trace::kDefaultLimit)
        : file(std::fopen(path.c_str(), "w")), tracer(pc.machine, pc.vga, file, pc::trace::kAllKinds, limit) {
        pc.machine.setTracer(&tracer);
    }
    // To be called once, at the end. The order matters: the tracer writes its last lines while the
    // file is open, the machine lets go of it, and fclose flushes the buffer before linesOf opens
    // the same path.
    std::vector<std::string> finish(const fs::path& path) {
        std::string error;
        EXPECT_TRUE(tracer.finish(0, {}, true, error)) << error;
        pc.machine.setTracer(nullptr);
        std::fclose(file);
        return linesOf(path);
    }
};

TEST(Trace, APollBecomesOneLineWithTheReadsTheProgramWouldHaveMade) {
    const fs::path path = outFile("poll.txt");
    Bare b(path);
    dos::Bind bind(b.pc.machine);
    dos::Regs r;
    r.ax = 0x0013;
    dos::intr(0x10, r);
    // Out of the retrace, then to the start of the next: the machine skips
    // ahead after a few reads.
    while (dos::inp(0x3DA) & 8) {
    }
    // Taken after the first loop has left any retrace in progress, so the second loop waits for a
    // whole new one and does not end at its first read.
    const pc::Ticks from = b.pc.machine.now();
    while (!(dos::inp(0x3DA) & 8)) {
    }
    const pc::Ticks waited = b.pc.machine.now() - from;
    for (int i = 0; i < 5; ++i) dos::outp(0x3C8, 7);
    const auto lines = b.finish(path);
    const std::string wait = find(lines, R"(in 3DA 0[01] ×\d+  ; input status 1$)");
    ASSERT_NE(wait, "");
    // The sign × is two bytes in UTF-8, hence the + 2; stoull then stops at the space after the
    // digits.
    const std::uint64_t count = std::stoull(wait.substr(wait.find("×") + 2));
    // One read a microsecond (the port's cost), within the read that saw the change.
    EXPECT_NEAR(double(count), double(waited / pc::kMicrosecond), 2.0) << wait;
    // The wait is thousands of reads long, so a small number of lines shows that they were folded.
    // Reads of 00 and 01 share one line, or the count above would fall far short of the time
    // waited.
    EXPECT_LT(lines.size(), 10u);
    EXPECT_NE(find(lines, R"(in 3DA 09( ×\d+)?  ; input status 1: retrace$)"), "");
    EXPECT_NE(find(lines, R"(out 3C8 07 ×5  ; dac write index$)"), "");
}

// String stores are to the trace the stores they stand for: a run's line is
// that of the loop of single stores, and it counts every byte stored.
TEST(Trace, ARunOfStoresIsItsStoresOneByOne) {
    enum Kind { Movsb, Stosb, Stosw };
    struct Case {
        Kind kind;
        bool tweaked;  // unchained 360x480 (all planes at once), else chain-4 mode 13h
        std::uint16_t off;
        std::uint16_t count;  // bytes, or words
        // Mode 13h has 320 bytes a row and the plane is the offset's low two bits: 0141 hex is
        // 321, so three bytes touch planes 1 to 3 of row 1. Unchained rows are 90 bytes: FFF0 hex
        // is 65520, which lies in row 728, and after 16 bytes the offset wraps to 0, in row 0.
        const char* line;
    } cases[] = {
        {Movsb, false, 0x0000, 1000, "video 1000 stores planes 0123 rows 0-3 (4)"},
        {Stosb, false, 0x0141, 3, "video 3 stores planes 123 rows 1 (1)"},
        {Stosw, false, 0x0280, 320, "video 640 stores planes 0123 rows 2-3 (2)"},
        {Stosb, true, 0x005A, 180, "video 180 stores planes 0123 rows 1-2 (2)"},
        {Movsb, true, 0xFFF0, 32, "video 32 stores planes 0123 rows 0,728 (2)"},
    };
    const fs::path path = outFile("runs.txt");
    std::vector<std::uint8_t> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 13 + 1);
    for (const auto& c : cases) {
        std::string lines[2];
        // Both ways start from a new PC and write the same path, the second over the first.
        // lines[0] is the run's, lines[1] the loop's.
        for (const bool asRun : {true, false}) {
            Bare b(path);
            dos::Bind bind(b.pc.machine);
            dos::Regs r;
            r.ax = 0x0013;
            dos::intr(0x10, r);
            if (c.tweaked) {
                // A word sent to an index port puts the low byte in the index and the high byte in
                // the register: 2D13 sets register 13 to 2D, 45 words or 90 bytes.
                dos::outpw(0x3C4, 0x0604);  // chain-4 off
                dos::outpw(0x3D4, 0x0014);  // doubleword mode off
                dos::outpw(0x3D4, 0xE317);  // byte mode
                dos::outpw(0x3D4, 0x2D13);  // rows of 90 bytes
            }
            // The mode set's frames behind: the last video line is the stores below.
            b.pc.machine.advanceTo(b.pc.machine.now() + 50 * pc::kMillisecond);
            const pc::FarPtr at{0xA000, c.off};
            if (asRun) {
                switch (c.kind) {
                    case Movsb: dos::repMovsb(at, bytes.data(), c.count); break;
                    case Stosb: dos::repStosb(at, 0x5A, c.count); break;
                    case Stosw: dos::repStosw(at, 0x3C5A, c.count); break;
                }
            } else {
                for (std::uint16_t i = 0; i < c.count; ++i) {
                    if (c.kind == Stosw) {
                        dos::pokew(at + std::uint16_t(2 * i), 0x3C5A);
                    } else {
                        dos::pokeb(at + i, c.kind == Movsb ? bytes[i] : 0x5A);
                    }
                }
            }
            const auto traced = b.finish(path);
            ASSERT_GE(traced.size(), 2u);
            // The last line is the end of the trace, so the stores are on the one before it. What
            // is kept starts at "video", without time and frame, which may differ. Were there no
            // video line, npos + 1 would be 0 and the whole line would be compared, and fail.
            const std::string& last = traced[traced.size() - 2];
            lines[asRun ? 0 : 1] = last.substr(last.find(" video ") + 1);
        }
        EXPECT_EQ(lines[0], c.line) << c.off;
        EXPECT_EQ(lines[1], lines[0]) << c.off;
    }
}

TEST(Trace, AFullTraceStopsAtItsLimitAndStillEnds) {
    const fs::path path = outFile("limit.txt");
    constexpr std::uint64_t kLimit = 4096;
    Bare b(path, kLimit);
    dos::Bind bind(b.pc.machine);
    // Neighbouring values differ, so the writes do not fold as equal ones do. Even at 14
    // characters a line, 2000 of them come to 28000 bytes, far over the limit.
    for (int i = 0; i < 2000; ++i) dos::outp(0x3C9, std::uint8_t(i));
    const auto lines = b.finish(path);
    // The closing lines count towards the limit too, so the tracer has to stop early enough to
    // leave room for them.
    EXPECT_LE(fs::file_size(path), kLimit);
    EXPECT_TRUE(b.tracer.truncated());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find("trace full"), std::string::npos);
    EXPECT_NE(lines.back().find(" exit 0"), std::string::npos);
}

TEST(Trace, ASignalEndsTheRunAndTheTrace) {
    const fs::path file = outFile("signal.txt");
    const std::string name = file.string();
    // The 5 seconds are a backstop: if the signal were missed, the endless loop would still be
    // stopped, with another status. The 6 passed to host::run must match the number of entries
    // here.
    const char* argv[] = {"show", "--headless", "--trace", name.c_str(), "--stop-after", "5"};
    testing::internal::CaptureStderr();
    const int status = host::run(6, argv, {"show", "", [] {
                                               dos::outp(0x3C8, 1);
                                               std::raise(SIGTERM);
                                               // The loop has no exit of its own; the run can end
                                               // only from within a port read, where the host gets
                                               // control.
                                               for (;;) dos::inp(0x3DA);
                                               return 0;
                                           }});
    testing::internal::GetCapturedStderr();
    // SIGTERM is 15, so the status is 143, the number in the "off" line below.
    EXPECT_EQ(status, 128 + SIGTERM);
    const auto lines = linesOf(file);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_search(lines.back(), std::regex(R"(^\d+ \d+ off 143 stopped by SIGTERM after)"))) << lines.back();
}

}  // namespace
