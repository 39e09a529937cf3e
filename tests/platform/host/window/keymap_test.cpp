// The PC's keys by their --press names and by the window's host keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/host/window/keymap.h"
#include "platform/keyboard/keys.h"

namespace {

// One table of keys: the name --press takes, the host key, and the set-1
// make code and character both give. A case without a name or host key is
// checked only on the other side.
struct KeyCase {
    const char* name;  // nullptr: no name for this case
    SDL_Scancode key;  // SDL_SCANCODE_UNKNOWN: no host key for this case
    bool shift;
    std::uint8_t scan, ascii;
};
const KeyCase kKeys[] = {
    {"esc", SDL_SCANCODE_ESCAPE, false, 0x01, 0x1B},
    {"enter", SDL_SCANCODE_RETURN, false, 0x1C, 0x0D},
    {"space", SDL_SCANCODE_SPACE, false, 0x39, ' '},
    {"a", SDL_SCANCODE_A, false, 0x1E, 'a'},
    {nullptr, SDL_SCANCODE_A, true, 0x1E, 'A'},
    {"q", SDL_SCANCODE_UNKNOWN, false, 0x10, 'q'},
    {"z", SDL_SCANCODE_Z, false, 0x2C, 'z'},
    {"1", SDL_SCANCODE_1, false, 0x02, '1'},
    {"9", SDL_SCANCODE_UNKNOWN, false, 0x0A, '9'},
    {"0", SDL_SCANCODE_0, false, 0x0B, '0'},
    {"f1", SDL_SCANCODE_F1, false, 0x3B, 0},
    {"f10", SDL_SCANCODE_F10, false, 0x44, 0},
    {"f12", SDL_SCANCODE_UNKNOWN, false, 0x58, 0},
    {"up", SDL_SCANCODE_UP, false, 0x48, 0},
    {nullptr, SDL_SCANCODE_DOWN, false, 0x50, 0},
    {nullptr, SDL_SCANCODE_LEFT, false, 0x4B, 0},
    {nullptr, SDL_SCANCODE_RIGHT, false, 0x4D, 0},
};

TEST(Keys, NamesAndHostKeysGiveSetOneCodes) {
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.name ? std::string(c.name) : "host key " + std::to_string(int(c.key)));
        if (c.name) {
            const auto k = pc::keyByName(c.name);
            ASSERT_TRUE(k);
            EXPECT_EQ(k->scan, c.scan);
            EXPECT_EQ(k->ascii, c.ascii);
        }
        if (c.key != SDL_SCANCODE_UNKNOWN) {
            const auto k = host::pcKey(c.key, c.shift);
            ASSERT_TRUE(k);
            EXPECT_EQ(k->scan, c.scan);
            EXPECT_EQ(k->ascii, c.ascii);
            EXPECT_LT(k->scan, 0x80);  // the break code is scan | 80h
        }
    }
    for (const char* bad : {"", "A", "f0", "f13", "escape", "ff"}) EXPECT_FALSE(pc::keyByName(bad)) << bad;
    EXPECT_FALSE(host::pcKey(SDL_SCANCODE_F13, false));
}

}  // namespace
