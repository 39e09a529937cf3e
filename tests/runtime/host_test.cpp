// The run-time under the host: --memory, --dir and --console reach it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "platform/host/options.h"
#include "platform/host/run.h"
#include "platform/runtime/files.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/stdout.h"

namespace {

// Puts a program name and --headless before the given arguments, runs the host once and returns
// its status. Both streams are captured and both captures must be ended, so stderr is fetched and
// dropped.
int runWith(std::vector<std::string> args, std::function<int()> main, std::string* out = nullptr) {
    args.insert(args.begin(), {"rtltest", "--headless"});
    std::vector<const char*> argv;
    // argv borrows the strings' storage, so args must not change from here until the run is over.
    for (const auto& a : args) argv.push_back(a.c_str());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = host::run(int(argv.size()), argv.data(), {"rtltest", "run-time test", std::move(main)});
    const std::string captured = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    if (out) *out = captured;
    return status;
}

// The intro's heap requests, loader block taken and returned twice.
int introRequests() {
    // 150480 bytes stay allocated and the 64000-byte block comes on top, 214480 at the peak. The
    // second round needs no more only because the first gave its block back.
    rtl::GetMem(64000);
    rtl::GetMem(80);
    rtl::GetMem(43200);
    rtl::GetMem(43200);
    for (int load = 0; load < 2; ++load) rtl::FreeMem(rtl::GetMem(64000), 64000);
    return 0;
}

TEST(Host, MemoryOptionSetsTheHeap) {
    std::string out;
    // 209 KB is 214016 bytes, 464 short of the peak; 210 KB is 215040 and suffices.
    EXPECT_EQ(runWith({"--memory", "209"}, introRequests, &out), 203);
    EXPECT_TRUE(rtltest::isReportLine(out, "203")) << out;
    EXPECT_EQ(runWith({"--memory", "210"}, introRequests, &out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(runWith({}, [] { return int(rtl::MemAvail() / 1024); }), 480);
}

TEST(Host, DirOptionIsTheCurrentDirectory) {
    rtltest::Folder f("host-dir");
    f.write("Pic.Dat", "12345");
    // The name is asked for in capitals while the file is stored as Pic.Dat, so the lookup must
    // ignore case.
    auto sizeOf = [] { return int(rtl::FileSize(rtl::FileOpen("PIC.DAT"))); };
    EXPECT_EQ(runWith({"--dir", f.path.string()}, sizeOf), 5);
    EXPECT_EQ(runWith({"--dir", (f.path / "missing").string()}, sizeOf), host::kExitBadOption);
}

TEST(Host, RedirectedStandardOutputReachesTheHost) {
    std::string out;
    auto credits = [] {
        rtl::WriteStdout("code: quenbrask\b\b");
        return 0;
    };
    EXPECT_EQ(runWith({"--console", "stdout"}, credits, &out), 0);
    // The backspaces must arrive as bytes, not as erased characters.
    EXPECT_EQ(out, "code: quenbrask\b\b");
    EXPECT_EQ(runWith({"--console", "screen"}, credits, &out), 0);
    EXPECT_EQ(out, "code: quenbrask\b\b");  // drawn, and echoed
}

TEST(Host, ConsoleOption) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        // Empty when no --console was given, which is distinct from false for stdout.
        std::optional<bool> screen;
    };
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
        if (c.ok) {
            EXPECT_EQ(o.consoleScreen, c.screen);
        }
    }
}

}  // namespace
