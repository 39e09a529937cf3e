// The window's own keys: one row each, none sent to the PC, every one listed
// where a person looks for it (--help, the README, the manual pages).
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "platform/host/options/options.h"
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

}  // namespace
