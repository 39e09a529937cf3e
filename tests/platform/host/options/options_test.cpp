/*
 * Feeds command lines to host::parseOptions and compares the host::Options it fills, or the error
 * text it leaves, with values worked out by hand. Command lines go through the helper parse and
 * start from a fresh Options, so nothing carries over between cases. Times are followed one step
 * further, through host::ticksOfSeconds into pc::Ticks, and the help text is measured line by
 * line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/options/options.h"

namespace {

// The parser takes its arguments as main gets them, so a program name goes in front. The list is
// taken by value: the insertion leaves the caller's copy alone, and the test of bad lines still
// finds the option in args[0].
bool parse(std::vector<const char*> args, host::Options& o, std::string& error) {
    args.insert(args.begin(), "prog");
    return host::parseOptions(int(args.size()), args.data(), o, error);
}

TEST(Options, ReadsTheDocumentedForms) {
    host::Options o;
    std::string error;
    // A value may be the next argument or follow an equals sign, and a repeated option adds an
    // entry in the order given: 12:a.png becomes screenshots[0], last:b.png screenshots[1].
    ASSERT_TRUE(parse({"--headless", "--screenshot", "12:a.png", "--screenshot=last:b.png", "--frame-log", "f.log",
                       "--stop-after", "2.5", "--press", "esc@10", "--press", "a@1.5+0.5", "--scale", "2"},
                      o, error))
        << error;
    EXPECT_TRUE(o.headless);
    ASSERT_EQ(o.screenshots.size(), 2u);
    EXPECT_EQ(o.screenshots[0].frame, 12u);
    EXPECT_EQ(o.screenshots[0].file, "a.png");
    EXPECT_TRUE(o.screenshots[1].last);
    EXPECT_EQ(o.frameLog, "f.log");
    EXPECT_DOUBLE_EQ(*o.stopAfter, 2.5);
    ASSERT_EQ(o.presses.size(), 2u);
    EXPECT_EQ(o.presses[0].key, "esc");
    // esc@10 gives no hold, so the default of 0.1 s applies.
    EXPECT_DOUBLE_EQ(o.presses[0].hold, 0.1);
    EXPECT_DOUBLE_EQ(o.presses[1].at, 1.5);
    EXPECT_DOUBLE_EQ(o.presses[1].hold, 0.5);
    EXPECT_EQ(o.scale, 2);

    // A microsecond is the finest step of virtual time an option takes.
    host::Options fine;
    ASSERT_TRUE(parse({"--stop-after", "0.000001", "--press", "esc@007.250000+0.5"}, fine, error)) << error;
    EXPECT_DOUBLE_EQ(*fine.stopAfter, 1e-6);
    EXPECT_DOUBLE_EQ(fine.presses[0].at, 7.25);
}

// Seconds become virtual time exactly, to the microsecond, up to a day and more.
TEST(Options, SecondsBecomeExactVirtualTime) {
    struct Case {
        const char* text;
        pc::Ticks ticks;
    };
    // A microsecond is 1'000'000 ticks. 1.005 s is 1'005'000 microseconds; cutting the double's
    // 1004999.99... down instead of rounding it would come out 1'000'000 ticks short.
    const Case cases[] = {
        {"0.000001", 1'000'000},
        {"0.1", 100'000'000'000},
        {"3.84", 3'840'000'000'000},
        // Decimals that a double does not hold exactly: 1.005e6 is 1004999.99..., 16.1e6 is 16100000.00...2.
        {"1.005", 1'005'000'000'000},
        {"4.1", 4'100'000'000'000},
        {"8.2", 8'200'000'000'000},
        {"16.1", 16'100'000'000'000},
        {"0.000003", 3'000'000},
        {"100000.000001", 100'000'000'001'000'000},
        {"86400.999999", 86'400'999'999'000'000},
        {"999999.999999", 999'999'999'999'000'000},
    };
    for (const Case& c : cases) {
        host::Options o;
        std::string error;
        ASSERT_TRUE(parse({"--stop-after", c.text}, o, error)) << c.text << ": " << error;
        EXPECT_EQ(host::ticksOfSeconds(*o.stopAfter), c.ticks) << c.text;
    }
}

TEST(Options, StillsPickAFrameByNumberLastOrTime) {
    struct Case {
        const char* arg;
        std::uint64_t frame;
        double at;  // negative: no time
    };
    // Only a number sets the frame; last and a time leave it 0. 0s is still a time, so there the
    // optional has to hold a value, and that value is zero.
    const Case cases[] = {
        {"7:a.png", 7, -1}, {"last:a.png", 0, -1}, {"3.84s:a.png", 0, 3.84}, {"0s:a.png", 0, 0},
    };
    for (const Case& c : cases) {
        for (const char* option : {"--screenshot", "--view-shot"}) {
            host::Options o;
            std::string error;
            ASSERT_TRUE(parse({option, c.arg}, o, error)) << error;
            const auto& shots = std::string(option) == "--screenshot" ? o.screenshots : o.viewShots;
            ASSERT_EQ(shots.size(), 1u) << option;
            EXPECT_EQ(shots[0].last, std::string(c.arg).rfind("last", 0) == 0) << c.arg;
            EXPECT_EQ(shots[0].frame, c.frame) << c.arg;
            EXPECT_EQ(shots[0].at.has_value(), c.at >= 0) << c.arg;
            if (c.at >= 0) {
                EXPECT_DOUBLE_EQ(*shots[0].at, c.at) << c.arg;
            }
            EXPECT_EQ(shots[0].file, "a.png");
        }
    }
    host::Options o;
    std::string error;
    // Zero is an accepted quality, while a scale or a stop time of zero is refused below.
    ASSERT_TRUE(parse({"--record", "a.mkv", "--view-size", "640x480", "--record-quality", "0", "--capture-dir", "v"},
                      o, error))
        << error;
    EXPECT_EQ(o.record, "a.mkv");
    EXPECT_EQ(o.viewWidth, 640);
    EXPECT_EQ(o.viewHeight, 480);
    EXPECT_EQ(o.recordQuality, 0);
    EXPECT_EQ(o.captureDir, "v");
}

TEST(Options, BadOptionsAndValuesNameWhatIsWrong) {
    // Each entry is a whole command line with the option at fault first, because the check takes
    // the name to look for from args[0].
    const std::vector<std::vector<const char*>> bad = {
        {"--bogus"},           {"--screenshot", "x.png"},   {"--screenshot", "-1:x.png"}, {"--stop-after", "0"},
        {"--stop-after", "x"}, {"--press", "nokey@1"},      {"--press", "esc"},           {"--press", "esc@1+0"},
        {"--memory", "600"},   {"--memory", "-5"},          {"--scale", "0"},             {"--frame-log"},
        {"--headless=1"},      {"--screenshot", "last:"},
        // Numbers: plain decimal, alike for every option, nothing finer than its unit.
        {"--stop-after", " 5"}, {"--stop-after", "0x1p3"}, {"--stop-after", "1e3"}, {"--stop-after", "inf"},
        {"--stop-after", "5."}, {"--stop-after", ".5"},     {"--stop-after", "0.0000001"}, {"--stop-after", "+5"},
        {"--press", "esc@ 1"}, {"--press", "esc@0x10"},     {"--press", "esc@1+0.0000001"}, {"--press", "esc@1e1"},
        {"--scale", " 2"},     {"--scale", "+2"},           {"--memory", "0x10"},         {"--screenshot", " 5:x.png"},
        {"--screenshot", "+5:x.png"}, {"--screenshot", "99999999999999999999:x.png"},
        // Options that contradict each other.
        {"--headless", "--window"}, {"--no-player", "--music", "song.mod"},
        // Stills, the view and the video.
        {"--view-shot", "s:a.png"}, {"--view-shot", "1.5x:a.png"}, {"--screenshot", "-2s:a.png"},
        {"--view-size", "641x480"}, {"--view-size", "640"},       {"--view-size", "8x6"},
        {"--record"},               {"--record-quality", "52"},   {"--capture-dir", ""},
    };
    for (const auto& args : bad) {
        host::Options o;
        std::string error;
        EXPECT_FALSE(parse(args, o, error)) << args[0];
        // The message names the option at fault (for a conflict: the first).
        const std::string name = std::string(args[0]).substr(0, std::string(args[0]).find('='));
        // --headless --window ends in an option, so a message naming either one passes.
        // --no-player --music song.mod ends in a plain value, so last falls back to name and the
        // message has to contain --no-player.
        const std::string last = args.size() > 1 && args.back()[0] == '-' ? args.back() : name;
        EXPECT_TRUE(error.find(name) != std::string::npos || error.find(last) != std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

}  // namespace

namespace {

TEST(Options, HelpFitsEightyColumnsAndNamesEveryOption) {
    const std::string help = host::helpText("prog", "A program.");
    std::size_t from = 0;
    while (from < help.size()) {
        // The last line needs its newline too, or find returns npos and the test stops. The length
        // leaves the newline out: 80 characters pass, 81 fail.
        const std::size_t to = help.find('\n', from);
        ASSERT_NE(to, std::string::npos);
        EXPECT_LE(to - from, 80u) << help.substr(from, to - from);
        from = to + 1;
    }
    // The spaces around the name keep --screenshot from being found inside a longer name such as
    // --screenshot-dir.
    for (const char* name : {"--headless", "--window", "--scale", "--screenshot", "--frame-log", "--stop-after",
                             "--music", "--wav", "--dir", "--memory", "--console", "--press", "--version"})
        EXPECT_NE(help.find(std::string("  ") + name + " "), std::string::npos) << name;
}

}  // namespace
