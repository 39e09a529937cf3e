// The run-time under the host: --memory, --dir and --console reach it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/host/options/options.h"
#include "platform/host/run/run.h"
#include "platform/runtime/files.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/stdout.h"

namespace {

// Runs main under the host as a command line would and gives the exit status. The program name and
// --headless go in front of args before argv is built, since argv points into those strings and a
// later insert could move them. Both captures are ended even when the caller wants neither text,
// because an open capture would block the next one.
int runWith(std::vector<std::string> args, std::function<int()> main, std::string* out = nullptr,
            std::string* err = nullptr) {
    args.insert(args.begin(), {"rtltest", "--headless"});
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = host::run(int(argv.size()), argv.data(), {"rtltest", "run-time test", std::move(main)});
    const std::string captured = testing::internal::GetCapturedStdout();
    const std::string capturedErr = testing::internal::GetCapturedStderr();
    if (out) *out = captured;
    if (err) *err = capturedErr;
    return status;
}

// The intro's heap requests, loader block taken and returned twice.
int introRequests() {
    // Live at the peak are 64000 + 80 + 2 * 43200 + 64000 = 214480 bytes, which lies between 209
    // KB (214016) and 210 KB (215040). The first four blocks are never freed, so the run's result
    // depends on the size of the heap alone.
    rtl::GetMem(64000);
    rtl::GetMem(80);
    rtl::GetMem(43200);
    rtl::GetMem(43200);
    for (int load = 0; load < 2; ++load) rtl::FreeMem(rtl::GetMem(64000), 64000);
    return 0;
}

TEST(Host, MemoryOptionSetsTheHeap) {
    std::string out;
    EXPECT_EQ(runWith({"--memory", "209"}, introRequests, &out), 203);
    EXPECT_TRUE(rtltest::isReportLine(out, "203")) << out;
    EXPECT_EQ(runWith({"--memory", "210"}, introRequests, &out), 0);
    EXPECT_EQ(out, "");
    // Without the option the heap is 480 KB. The value also shows that main's result comes back
    // whole, not cut to 8 bits.
    EXPECT_EQ(runWith({}, [] { return int(rtl::MemAvail() / 1024); }), 480);
}

TEST(Host, DirOptionIsTheCurrentDirectory) {
    rtltest::Folder f("host-dir");
    f.write("Pic.Dat", "12345");
    // Asks in upper case for a file stored as Pic.Dat, so the lookup has to ignore case. The size
    // serves as the exit status, 5 for the five bytes written.
    auto sizeOf = [] { return int(rtl::FileSize(rtl::FileOpen("PIC.DAT"))); };
    EXPECT_EQ(runWith({"--dir", f.path.string()}, sizeOf), 5);
    // A folder that doesn't exist is refused as a bad option, not reported as a failed open.
    EXPECT_EQ(runWith({"--dir", (f.path / "missing").string()}, sizeOf), host::kExitBadOption);
}

// A stop after a failed open names the DOS file and the folder it was looked
// for in; a run that ends well, or fails with every file found, says nothing.
TEST(Host, AStopAfterAFailedOpenNamesTheFileAndTheFolder) {
    rtltest::Folder f("host-failed-open");
    f.write("HERE.DAT", "12345");
    struct Case {
        const char* name;
        std::function<int()> main;
        int status;
        bool note;
    };
    const Case cases[] = {
        {"missing, then a stop",
         []() -> int {
             // Neither the failed open nor FileSize on its result may stop the program here: the
             // 201 has to come from the RunError that follows.
             rtl::FileSize(rtl::FileOpen("korvex02.dat"));
             rtl::RunError(rtl::kRangeError);
         },
         201, true},
        {"missing, then a good end",
         [] {
             rtl::FileOpen("korvex02.dat");
             return 0;
         },
         0, false},
        {"found, then a stop",
         []() -> int {
             // With no return statement the lambda would be deduced as void, which
             // std::function<int()> doesn't accept; hence the explicit int.
             rtl::FileOpen("HERE.DAT");
             rtl::RunError(rtl::kRangeError);
         },
         201, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;
        EXPECT_EQ(runWith({"--dir", f.path.string()}, c.main, nullptr, &err), c.status);
        const std::string note = "DOS could not open 'korvex02.dat' (no such file) in --dir '" + f.path.string() + "'";
        EXPECT_EQ(err.find(note) != std::string::npos, c.note) << err;
        // Counting line ends shows that the note is the whole error output, and that the other
        // runs print no line there.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.note ? 1 : 0) << err;
    }
}

TEST(Host, RedirectedStandardOutputReachesTheHost) {
    std::string out;
    auto credits = [] {
        // The two backspaces must arrive as bytes, not be applied to the text before them.
        rtl::WriteStdout("code: quenbrask\b\b");
        return 0;
    };
    EXPECT_EQ(runWith({"--console", "stdout"}, credits, &out), 0);
    EXPECT_EQ(out, "code: quenbrask\b\b");
    EXPECT_EQ(runWith({"--console", "screen"}, credits, &out), 0);
    EXPECT_EQ(out, "code: quenbrask\b\b");  // drawn, and echoed
}

TEST(Host, ConsoleOption) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::optional<bool> screen;
    };
    // Both spellings, with a space and with an equals sign, are covered. An empty optional means
    // that the option wasn't given, which differs from false, the choice of stdout.
    const Case cases[] = {
        {{}, true, std::nullopt},
        {{"--console", "screen"}, true, true},
        {{"--console=stdout"}, true, false},
        {{"--console", "both"}, false, std::nullopt},
        {{"--console"}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"rtltest"};
        for (const auto& a : c.args) argv.push_back(a.c_str());
        host::Options o;
        std::string error;
        EXPECT_EQ(host::parseOptions(int(argv.size()), argv.data(), o, error), c.ok) << error;
        // After a refused command line only the result counts; what was left in the options isn't
        // compared.
        if (c.ok) {
            EXPECT_EQ(o.consoleScreen, c.screen);
        }
    }
}

}  // namespace
