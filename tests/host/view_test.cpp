#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/window/keymap.h"
#include "platform/host/view/scaler.h"
#include "platform/host/view/view.h"
#include "platform/keyboard/keys.h"

namespace {

using host::Rect;

TEST(Letterbox, FillsTheLargestCentredFourByThreeArea) {
    struct Case {
        int w, h;
        Rect expected;
    };
    const std::vector<Case> cases = {
        {960, 720, {0, 0, 960, 720}},      // exactly 4:3
        {1280, 720, {160, 0, 960, 720}},   // wide: bars left and right
        {800, 800, {0, 100, 800, 600}},    // tall: bars top and bottom
        {1001, 777, {0, 13, 1001, 751}},    // odd sizes stay inside and centred
        {1921, 1080, {240, 0, 1440, 1080}},
        {3, 1, {1, 0, 1, 1}},
        {0, 100, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(host::letterbox(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(Letterbox, EveryNativeSizeGetsTheSameAreaAndWholeFactorsThatFit) {
    const Rect area = host::letterbox(1280, 960);
    EXPECT_EQ(area, (Rect{0, 0, 1280, 960}));
    EXPECT_EQ(host::prescale(320, 200, area), (host::Prescale{4, 4}));  // 1280x800, then smooth to 960 rows
    EXPECT_EQ(host::prescale(360, 480, area), (host::Prescale{3, 2}));  // 1080x960
    EXPECT_EQ(host::prescale(720, 400, area), (host::Prescale{1, 2}));  // 720x800
    EXPECT_EQ(host::prescale(720, 400, host::letterbox(640, 480)), (host::Prescale{1, 1}));
}

TEST(Letterbox, WindowPointsMapToFramePixels) {
    const Rect area{160, 0, 960, 720};
    auto p = host::toFrame(160, 0, area, 640, 200);
    EXPECT_EQ(int(p.x), 0);
    EXPECT_EQ(int(p.y), 0);
    p = host::toFrame(160 + 480, 360, area, 640, 200);
    EXPECT_EQ(int(p.x), 320);
    EXPECT_EQ(int(p.y), 100);
    p = host::toFrame(10, 5000, area, 640, 200);  // outside the area: clamped
    EXPECT_EQ(int(p.x), 0);
    EXPECT_EQ(int(p.y), 199);
}

TEST(Scaler, WholeFactorsAreExactNearestNeighbour) {
    const int fw = 3, fh = 2;
    const std::vector<std::uint8_t> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<std::uint32_t> out(9 * 4);
    host::Scaler s;
    s.scale(rgb.data(), fw, fh, out.data(), 9 * 4, 9, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) {
            const std::uint8_t* p = &rgb[std::size_t((y / 2) * fw + x / 3) * 3];
            const std::uint32_t want = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
            EXPECT_EQ(out[std::size_t(y * 9 + x)], want) << x << "," << y;
        }
}

TEST(Scaler, TheRestIsSmoothOnlyWherePixelsMeet) {
    // Two pixels, black and white, to 5 columns: whole factor 2 (4 columns), then
    // 4 -> 5 smoothly: only the middle column is a blend.
    const std::vector<std::uint8_t> rgb = {0, 0, 0, 255, 255, 255};
    std::vector<std::uint32_t> out(5);
    host::Scaler s;
    s.scale(rgb.data(), 2, 1, out.data(), 5 * 4, 5, 1);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0u);
    EXPECT_NE(out[2], 0u);
    EXPECT_NE(out[2], 0xFFFFFFu);
    EXPECT_EQ(out[3], 0xFFFFFFu);
    EXPECT_EQ(out[4], 0xFFFFFFu);
}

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
