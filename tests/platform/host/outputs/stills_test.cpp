// Stills asked for by time: the frame on screen at that time, or the screen as
// the run left it when the time is the run's end; a time after the end is an
// error that names the still.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/outputs/stills.h"
#include "platform/host/run/run.h"
#include "platform/host/view/png.h"
#include "platform/host/view/view_image.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

using testsupport::slurp;

// Mode 13h, every pixel colour 0, which turns one grey step lighter at
// 0.05 s, 0.15 s, 0.25 s, ...: grey k + 1 from 0.05 + 0.1 k s on. No step
// falls on a whole tenth, so a still at a tenth never meets one.
int greySteps() {
    dos::Regs r;
    r.ax = 0x0013;
    dos::intr(0x10, r);
    for (int k = 0; k < 200; ++k) {
        dos::machine().advanceTo(50 * pc::kMillisecond + k * 100 * pc::kMillisecond);
        dos::outp(0x3C8, 0);
        for (int c = 0; c < 3; ++c) dos::outp(0x3C9, std::uint8_t((k + 1) & 63));
    }
    return 0;
}

// The whole 320x200 screen in grey `level` (six bits, widened as the DAC does:
// v << 2 | v >> 4).
std::vector<std::uint8_t> greyScreen(int level) {
    const auto v = std::uint8_t(level << 2 | level >> 4);
    return std::vector<std::uint8_t>(320 * 200 * 3, v);
}

struct Case {
    const char* what;
    std::vector<std::string> args;  // F, G: files in the test's folder
    int status;
    int greyF, greyG;     // grey of the still in F and in G; 0: no such file
    bool viewF;           // F is a view shot (--view-size 640x480)
    const char* message;  // in the error output; nullptr: none but the stop
};

class Stills : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        char templ[] = "/tmp/stills-test-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        work = templ;
    }
    void TearDown() override { fs::remove_all(work); }
    fs::path work;
};

TEST_F(Stills, ByTimeUpToTheRunsEnd) {
    const Case cases[] = {
        {"at the run's end", {"--stop-after", "3", "--screenshot", "3s:F"}, host::kExitStopped, 30, 0, false, nullptr},
        {"a view shot at the run's end",
         {"--stop-after", "3", "--view-size", "640x480", "--view-shot", "3s:F"},
         host::kExitStopped, 30, 0, true, nullptr},
        // 2.73 s: the steps up to 2.65 s have been taken, grey 27.
        {"at an end that is no whole second",
         {"--stop-after", "2.73", "--screenshot", "2.73s:F", "--screenshot", "last:G"},
         host::kExitStopped, 27, 27, false, nullptr},
        {"inside the run", {"--stop-after", "3", "--screenshot", "1.2s:F"}, host::kExitStopped, 12, 0, false, nullptr},
        {"a microsecond after the end",
         {"--stop-after", "3", "--screenshot", "3.000001s:F"},
         host::kExitStopped, 0, 0, false, "--screenshot 3.000001s:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string f = (work / "F.png").string(), g = (work / "G.png").string();
        fs::remove(f);
        fs::remove(g);
        std::vector<std::string> args{"show", "--headless"};
        for (std::string a : c.args) {
            if (a.ends_with(":F")) a.replace(a.size() - 1, 1, f);
            if (a.ends_with(":G")) a.replace(a.size() - 1, 1, g);
            args.push_back(a);
        }
        std::vector<const char*> argv;
        for (const auto& a : args) argv.push_back(a.c_str());
        testing::internal::CaptureStderr();
        const int status = host::run(int(argv.size()), argv.data(), {"show", "", greySteps});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << err;
        EXPECT_NE(err.find("(--stop-after)"), std::string::npos) << err;
        if (c.message) {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
            EXPECT_NE(err.find("before that time"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line, the stop's: " << err;
        }
        for (const auto& [file, grey, view] : {std::tuple{f, c.greyF, c.viewF}, std::tuple{g, c.greyG, false}}) {
            if (!grey) {
                EXPECT_FALSE(fs::exists(file)) << file;
                continue;
            }
            ASSERT_TRUE(fs::exists(file)) << file << ": " << err;
            const std::string want = (work / "want.png").string();
            const std::vector<std::uint8_t> screen = greyScreen(grey);
            std::string error;
            ASSERT_TRUE(view ? host::writeViewPng(want, screen.data(), 320, 200, 640, 480, error)
                             : host::writePng(want, screen.data(), 320, 200, error))
                << error;
            EXPECT_TRUE(slurp(file) == slurp(want)) << file << " is not the screen in grey " << grey;
        }
    }
}

// Frames of half a second (frame k on screen from k / 2 s to (k + 1) / 2 s,
// all of it grey 5 + 10 k): a still at a time where one frame ends and the
// next begins shows the next; by number, the frame of that number.
TEST_F(Stills, AtTheTimeOneFrameEndsTheOneThatBeginsThen) {
    struct Case {
        std::string pick;  // N, Ns or last
        int frame;         // the frame it shows
    };
    const Case cases[] = {{"0s", 0}, {"0.499999s", 0}, {"0.5s", 1}, {"1s", 2}, {"1.000001s", 2},
                          {"1.5s", 3}, {"2", 2},       {"last", 3}, {"1.75s", 3}};
    std::vector<host::Screenshot> shots;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string arg = cases[i].pick + ":" + (work / ("s" + std::to_string(i) + ".png")).string();
        host::Options o;
        std::string error;
        const char* argv[] = {"show", "--screenshot", arg.c_str()};
        ASSERT_TRUE(host::parseOptions(3, argv, o, error)) << error;
        shots.push_back(o.screenshots.at(0));
    }
    host::Stills stills(shots, {}, 640, 480);
    std::vector<std::string> errors;
    std::vector<std::uint8_t> rgb(320 * 200 * 3), rows(200, 1);
    for (int k = 0; k < 4; ++k) {  // the run ends at 2 s, frame 3 on screen
        std::fill(rgb.begin(), rgb.end(), std::uint8_t(5 + 10 * k));
        pc::Frame f;
        f.number = std::uint64_t(k);
        f.end = (k + 1) * pc::kSecond / 2;
        f.width = 320;
        f.height = 200;
        f.rgb = rgb.data();
        f.rowsChanged = rows.data();
        stills.frame(f, k * pc::kSecond / 2, errors);
    }
    stills.end(rgb.data(), 320, 200, 2 * pc::kSecond, errors);
    EXPECT_EQ(errors, std::vector<std::string>{});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::vector<std::uint8_t> screen(320 * 200 * 3, std::uint8_t(5 + 10 * cases[i].frame));
        const std::string want = (work / "want.png").string();
        std::string error;
        ASSERT_TRUE(host::writePng(want, screen.data(), 320, 200, error)) << error;
        EXPECT_TRUE(slurp(work / ("s" + std::to_string(i) + ".png")) == slurp(want))
            << cases[i].pick << ": not frame " << cases[i].frame;
    }
}

}  // namespace
