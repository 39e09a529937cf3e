// One whole run of the intro against a stand-in player and a tap on the VGA's
// ports: every colour the script sets, in order; the flash right after the
// player's mark; the heap as it was once the units had started. The run is
// switched off at a bound of virtual time, so a script that never ends fails
// at once.
#include <optional>
#include <string>

#include "intro/intro.h"
#include "intro/units/gfx.h"
#include "intro/units/mouse.h"
#include "intro/units/player_link.h"
#include "intro/units/vga.h"
#include "platform/runtime/console.h"
#include "tests/intro/fixture.h"
#include "tests/intro/recorder.h"
#include "tests/support/bounded.h"

namespace intro_test {
namespace {

const std::filesystem::path kPictures = std::filesystem::path(DEMO_BINARY_DIR) / "intro";
constexpr pc::FarPtr kBlock{0x0100, 0x0000};
constexpr pc::FarPtr kId{0x0160, 0x0010};
constexpr pc::Ticks kMarkAt = 5 * pc::kSecond;  // well after the bars have rolled
constexpr pc::Ticks kBound = 60 * pc::kSecond;  // the show lasts about 26 s
constexpr pc::Ticks kFrame60 = pc::kSecond / 5998 * 100;  // one frame of the 360x480 mode

using Colour = PortTap::Colour;

struct ScriptRun {
    int status = -1;
    std::string powerOff;  // why the bound switched the machine off
    std::vector<Colour> colours;
    std::size_t crtcWrites = 0;
    std::vector<StandInPlayer::Call> calls;
    std::uint32_t memAvailAfter = 0;
    pc::Ticks markSetAt = 0;
    // The screen's rows 0-4 and 475-479 as the first grey pass begins: the bars drawn, not yet rolled.
    std::vector<std::vector<std::uint8_t>> barRows;
};

ScriptRun runScript() {
    ScriptRun run;
    IntroPc box(settingsIn(kPictures, true, false));
    pc::Machine& m = box.pc->machine;
    PortTap tap(m, box.pc->vga);
    std::size_t dacIndexWrites = 0;
    tap.onWrite = [&](const PortTap::Write& w) {
        if (w.port != 0x3C8 || ++dacIndexWrites != 256 + 128 + 1) return;
        for (int y : {0, 1, 2, 3, 4, 475, 476, 477, 478, 479}) {
            std::vector<std::uint8_t> row;
            for (int x = 0; x < 360; ++x) row.push_back(box.tweaked(x, y));
            run.barRows.push_back(row);
        }
    };
    StandInPlayer player(m, kBlock, kId, {}, [&](pc::FarPtr p, std::uint16_t v) { m.rawWrite16(p, v); });
    m.schedule(
        kMarkAt,
        [&] {
            run.markSetAt = m.now();
            m.rawWrite8((kBlock + 0x69).linear(), 0x01);
        },
        true);
    const auto bounded = testsupport::RunBounded(m, kBound, intro::IntroMain);
    run.status = bounded.status;
    run.powerOff = bounded.powerOff;
    run.colours = tap.colours();
    run.crtcWrites = tap.count(0x3D5);
    run.calls = player.calls;
    run.memAvailAfter = rtl::MemAvail();
    return run;
}

const ScriptRun& script() {
    static const ScriptRun r = runScript();
    return r;
}

// The falling ramp on 128-191 and the rising ramp on 192-255, typed in from
// the palette table of the show, index by index.
constexpr int kFalling[64] = {32, 32, 31, 31, 30, 30, 29, 29, 28, 28, 27, 27, 26, 26, 25, 25,
                              24, 24, 23, 23, 22, 22, 21, 21, 20, 20, 19, 19, 18, 18, 17, 17,
                              16, 16, 15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9,  9,
                              8,  8,  7,  7,  6,  6,  5,  5,  4,  4,  3,  3,  2,  2,  1,  1};
constexpr int kRising[64] = {0,  0,  0,  0,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  3,
                             4,  4,  4,  4,  5,  5,  5,  5,  6,  6,  6,  6,  7,  7,  7,  7,
                             8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 11, 11, 11, 11,
                             12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15};
// The grey band's passes: grey i, 2i, 4i for i = 0..15, and 4i after the flash.
constexpr int kGrey[3][16] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                              {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30},
                              {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60}};

// The colours of the script's palette steps, in order: each step sets its
// indices in ascending order.
std::vector<Colour> scriptColours() {
    std::vector<Colour> want;
    auto add = [&](int i, int r, int g, int b) {
        want.push_back({std::uint8_t(i), std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 0});
    };
    // Every colour black.
    for (int i = 0; i < 256; ++i) add(i, 0, 0, 0);
    // Blue ramps.
    for (int k = 0; k < 64; ++k) add(128 + k, 0, 0, kFalling[k]);
    for (int k = 0; k < 64; ++k) add(192 + k, 0, 0, kRising[k]);
    // The grey band in three passes.
    for (const auto& pass : kGrey)
        for (int i = 0; i < 16; ++i) add(i, pass[i], pass[i], pass[i]);
    // The flash: every colour white.
    for (int i = 0; i < 256; ++i) add(i, 63, 63, 63);
    // After the flash: grey 4i, black, red ramps.
    for (int i = 0; i < 16; ++i) add(i, kGrey[2][i], kGrey[2][i], kGrey[2][i]);
    for (int i = 16; i < 128; ++i) add(i, 0, 0, 0);
    for (int k = 0; k < 64; ++k) add(128 + k, kFalling[k], 0, 0);
    for (int k = 0; k < 64; ++k) add(192 + k, kRising[k], 0, 0);
    return want;
}

constexpr std::size_t kFlashStart = 256 + 128 + 48;

TEST(Script, EndsWithStatusZeroWellInsideTheBound) {
    const ScriptRun& r = script();
    EXPECT_EQ(r.powerOff, "") << "the script did not end";
    EXPECT_EQ(r.status, 0);
}

TEST(Script, SetsEveryColourOfItsPaletteStepsInOrder) {
    const ScriptRun& r = script();
    const std::vector<Colour> want = scriptColours();
    ASSERT_GE(r.colours.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        const Colour& g = r.colours[k];
        ASSERT_EQ(g, want[k]) << "colour set number " << k << ": index " << int(g.index) << " got (" << int(g.red)
                              << ", " << int(g.green) << ", " << int(g.blue) << "), want index "
                              << int(want[k].index) << " (" << int(want[k].red) << ", " << int(want[k].green)
                              << ", " << int(want[k].blue) << ")";
    }
    // Then only the fade: 66 passes over all 256 entries.
    ASSERT_EQ(r.colours.size() - want.size(), 66u * 256u);
    for (std::size_t k = want.size(); k < r.colours.size(); ++k)
        ASSERT_EQ(r.colours[k].index, (k - want.size()) % 256) << k;
    EXPECT_EQ(r.colours.back(), (Colour{255, 0, 0, 0, 0}));
}

TEST(Script, DrawsTheTenBarsBeforeTheGreyBandComesUp) {
    const ScriptRun& r = script();
    // Rows 0, 1, 2, 3, 4, 475, 476, 477, 478, 479 as the grey band begins, each
    // one colour across: from the edges inwards 6, 8, 10, 12, 14.
    const int colours[10] = {6, 8, 10, 12, 14, 14, 12, 10, 8, 6};
    ASSERT_EQ(r.barRows.size(), 10u);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(r.barRows[std::size_t(k)], std::vector<std::uint8_t>(360, std::uint8_t(colours[k])))
            << "row " << (k < 5 ? k : 470 + k);
}

TEST(Script, TheFlashFollowsThePlayersMarkWithinAFrame) {
    const ScriptRun& r = script();
    ASSERT_GT(r.colours.size(), kFlashStart);
    ASSERT_EQ(r.markSetAt, kMarkAt);
    const pc::Ticks flash = r.colours[kFlashStart].at;
    EXPECT_GE(flash, r.markSetAt) << "the flash came before the mark";
    EXPECT_LE(flash, r.markSetAt + kFrame60 + 50 * pc::kMicrosecond) << "the mark was seen late";
    // The grey passes came before it, with their pauses.
    EXPECT_LT(r.colours[kFlashStart - 1].at, r.markSetAt);
}

TEST(Script, RestartsThePlayerOnceAndSendsNothingAtItsEnd) {
    const std::vector<StandInPlayer::Call> want = {{3, 3}, {0, 0}};
    EXPECT_EQ(script().calls, want);
}

TEST(Script, ReleasesBothPictureHalvesAtTheEnd) {
    // The heap once the units have started: what a complete run leaves free.
    IntroPc fresh(settingsIn(kPictures, true, false));
    intro::PlayerLinkReset();
    crt::Start();
    intro::GfxStart();
    intro::VgaStart();
    intro::MouseStart();
    const std::uint32_t afterStartUp = rtl::MemAvail();
    const ScriptRun& r = script();
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.memAvailAfter, afterStartUp) << "a block is still taken at the end (each half is 43200 bytes)";
}

}  // namespace
}  // namespace intro_test
