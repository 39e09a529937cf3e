// The window's own keys: one row each, none sent to the PC, every one listed
// where a person looks for it (--help, the README, the manual pages).
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/host/window/keymap.h"
#include "platform/host/options/options.h"
#include "platform/host/view/view.h"
#include "platform/host/window/window_keys.h"
#include "tests/support/files.h"

namespace {

using testsupport::slurp;

TEST(WindowKeys, EachKeyOnceAndFoundByItsModifiers) {
    std::set<std::tuple<int, bool, bool>> seen;
    for (const host::WindowKey& k : host::windowKeys()) {
        EXPECT_TRUE(seen.insert({k.key, k.ctrl, k.alt}).second) << k.name << " twice";
        const unsigned mod = (k.ctrl ? KMOD_LCTRL : 0) | (k.alt ? KMOD_LALT : 0);
        EXPECT_EQ(host::findWindowKey(k.key, mod), &k) << k.name;
        // Shift and Num Lock do not change what a window key is.
        EXPECT_EQ(host::findWindowKey(k.key, mod | KMOD_LSHIFT | KMOD_NUM), &k) << k.name;
    }
    // Keys of the PC stay the PC's: plain letters, Escape, and F5 without Ctrl.
    struct Case {
        SDL_Scancode key;
        unsigned mod;
    };
    for (const Case c : {Case{SDL_SCANCODE_ESCAPE, 0}, Case{SDL_SCANCODE_P, 0}, Case{SDL_SCANCODE_M, KMOD_LSHIFT},
                         Case{SDL_SCANCODE_F5, 0}, Case{SDL_SCANCODE_PERIOD, 0}}) {
        EXPECT_EQ(host::findWindowKey(c.key, c.mod), nullptr) << int(c.key);
    }
}

TEST(WindowKeys, EveryKeyIsListedInTheHelpTheReadmeAndTheManualPages) {
    const std::string help = host::windowKeysHelp();
    const std::string readme = slurp(std::string(DEMO_SOURCE_DIR) + "/README.md");
    const std::string intro = slurp(std::string(DEMO_SOURCE_DIR) + "/packaging/intro.6.in");
    const std::string credits = slurp(std::string(DEMO_SOURCE_DIR) + "/packaging/credits.6.in");
    for (const host::WindowKey& k : host::windowKeys()) {
        EXPECT_NE(help.find(k.name), std::string::npos) << k.name;
        EXPECT_NE(readme.find(k.name), std::string::npos) << k.name << " is not in README.md";
        EXPECT_NE(intro.find(k.name), std::string::npos) << k.name << " is not in intro(6)";
        EXPECT_NE(credits.find(k.name), std::string::npos) << k.name << " is not in credits(6)";
    }
    std::istringstream lines(help + host::helpText("credits", ""));
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// The option names --help lists, as `--name`.
std::vector<std::string> helpOptions() {
    std::istringstream help(host::helpText("intro", ""));
    std::vector<std::string> options;
    for (std::string line; std::getline(help, line);)
        if (line.rfind("  --", 0) == 0) options.push_back(line.substr(2, line.find(' ', 2) - 2));
    return options;
}

// The manual pages keep up with --help: every option and every exit status
// of the host.
TEST(ManualPages, ListEveryOptionAndExitStatus) {
    std::vector<std::string> options;
    for (const std::string& name : helpOptions()) {
        std::string roff;  // as groff writes a hyphen
        for (char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        options.push_back(roff);
    }
    ASSERT_GT(options.size(), 20u);
    for (const char* page : {"intro", "credits"}) {
        const std::string text = slurp(std::string(DEMO_SOURCE_DIR) + "/packaging/" + page + ".6.in");
        for (const std::string& o : options)
            EXPECT_TRUE(text.find("\n.B " + o + "\n") != std::string::npos ||
                        text.find("\n.BI " + o + " ") != std::string::npos)
                << o << " is not in " << page << "(6)";
        for (const char* status : {"2", "3", "4", "5", "124", "128 + N"})
            EXPECT_NE(text.find("\n.B " + std::string(status) + "\n"), std::string::npos)
                << "status " << status << " is not in " << page << "(6)";
    }
}

// The README names every option of --help, in code: `--name` or `--name ARG`.
TEST(Readme, NamesEveryOption) {
    const std::string readme = slurp(std::string(DEMO_SOURCE_DIR) + "/README.md");
    const std::vector<std::string> options = helpOptions();
    ASSERT_GT(options.size(), 20u);
    for (const std::string& o : options)
        EXPECT_TRUE(readme.find("`" + o + "`") != std::string::npos || readme.find("`" + o + " ") != std::string::npos ||
                    readme.find(" " + o + "`") != std::string::npos)
            << o << " is not in README.md";
}

TEST(FirstWindow, FitsTheUsableDesktopWithRoomForATitleBar) {
    struct Case {
        int scale;
        host::Rect usable, expected;
    };
    const Case cases[] = {
        {3, {0, 0, 1920, 1080}, {480, 180, 960, 720}},  // fits as asked
        {5, {0, 0, 1280, 1024}, {0, 32, 1280, 960}},    // 1600x1200 does not: scale 4
        {4, {0, 0, 1280, 1000}, {160, 140, 960, 720}},  // no room for a title bar: scale 3
        {3, {0, 30, 1280, 994}, {160, 167, 960, 720}},  // a panel at the top
        {2, {0, 0, 200, 100}, {0, 24, 320, 240}},       // never below scale 1
        {3, {0, 0, 0, 0}, {0, 0, 960, 720}},            // no desktop known
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::firstWindow(c.scale, c.usable), c.expected) << c.scale << " on " << c.usable.w << "x" << c.usable.h;
}

}  // namespace
