/*
 * Checks how the host reads its command line and how its help text is laid out. The parsing tests
 * go through one helper, each with a fresh options object and error string: a good line must fill
 * the fields, a bad one must be refused with a message that names the option. The help test needs
 * no parsing and scans the text itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/options.h"

namespace {

// Takes the list by value, so putting the program name in front leaves the caller's list as it
// was.
bool parse(std::vector<const char*> args, host::Options& o, std::string& error) {
    args.insert(args.begin(), "prog");
    return host::parseOptions(int(args.size()), args.data(), o, error);
}

TEST(Options, ReadsTheDocumentedForms) {
    host::Options o;
    std::string error;
    ASSERT_TRUE(parse({"--headless", "--screenshot", "12:a.png", "--screenshot=last:b.png", "--frame-log", "f.log",
                       "--stop-after", "2.5", "--press", "esc@10", "--press", "a@1.5+0.5", "--scale", "2"},
                      o, error))
        << error;
    EXPECT_TRUE(o.headless);
    // Stops here on a wrong count, since the lines below index both entries.
    ASSERT_EQ(o.screenshots.size(), 2u);
    EXPECT_EQ(o.screenshots[0].frame, 12u);
    EXPECT_EQ(o.screenshots[0].file, "a.png");
    EXPECT_TRUE(o.screenshots[1].last);
    EXPECT_EQ(o.frameLog, "f.log");
    EXPECT_DOUBLE_EQ(*o.stopAfter, 2.5);
    ASSERT_EQ(o.presses.size(), 2u);
    EXPECT_EQ(o.presses[0].key, "esc");
    EXPECT_DOUBLE_EQ(o.presses[0].hold, 0.1);
    EXPECT_DOUBLE_EQ(o.presses[1].at, 1.5);
    EXPECT_DOUBLE_EQ(o.presses[1].hold, 0.5);
    EXPECT_EQ(o.scale, 2);
}

TEST(Options, BadOptionsAndValuesNameWhatIsWrong) {
    const std::vector<std::vector<const char*>> bad = {
        {"--bogus"},           {"--screenshot", "x.png"},   {"--screenshot", "-1:x.png"}, {"--stop-after", "0"},
        {"--stop-after", "x"}, {"--press", "nokey@1"},      {"--press", "esc"},           {"--press", "esc@1+0"},
        {"--memory", "600"},   {"--memory", "-5"},          {"--scale", "0"},             {"--frame-log"},
        {"--headless=1"},      {"--screenshot", "last:"},
    };
    for (const auto& args : bad) {
        host::Options o;
        std::string error;
        EXPECT_FALSE(parse(args, o, error)) << args[0];
        // "--headless=1" is cut to "--headless"; without an equals sign find gives npos and substr
        // keeps the whole argument.
        const std::string name = std::string(args[0]).substr(0, std::string(args[0]).find('='));
        EXPECT_NE(error.find(name), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

}  // namespace

namespace {

TEST(Options, HelpFitsEightyColumnsAndNamesEveryOption) {
    const std::string help = host::helpText("prog", "A program.");
    std::size_t from = 0;
    while (from < help.size()) {
        const std::size_t to = help.find('\n', from);
        // The last line needs its newline too: with npos, to + 1 would wrap to 0 and the loop
        // would never end.
        ASSERT_NE(to, std::string::npos);
        EXPECT_LE(to - from, 80u) << help.substr(from, to - from);
        from = to + 1;
    }
    for (const char* name : {"--headless", "--window", "--scale", "--screenshot", "--frame-log", "--stop-after",
                             "--music", "--wav", "--dir", "--memory", "--console", "--press", "--version"})
        EXPECT_NE(help.find(std::string("  ") + name + " "), std::string::npos) << name;
}

}  // namespace
