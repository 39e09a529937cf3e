// The PlayerLink unit: the player found, its mark seen.
#include "intro/units/player_link.h"
#include "tests/intro/fixture.h"
#include "tests/support/bounded.h"

namespace intro_test {
namespace {

using namespace intro;

// Runs once straight after the reset and once after a failed detection; both must leave each byte
// reading 0.
TEST(PlayerLinkUnit, DoesNothingWithoutAPlayer) {
    for (bool detect : {false, true}) {
        IntroPc m(settingsIn(".", true, false));
        PlayerLinkReset();
        if (detect) {
            EXPECT_FALSE(DetectPlayer());
        }
        EXPECT_FALSE(PlayerPresent);
        SetPlayerByte(0x69, 7);
        PlayerCommand3();
        PlayerCommand0();
        for (int o = 0; o < 256; ++o) ASSERT_EQ(GetPlayerByte(std::uint8_t(o)), 0);
    }
}

TEST(PlayerLinkUnit, FindsThePlayerAndSeesItsMarkAtOnce) {
    IntroPc m;
    PlayerLinkReset();
    // The machine has a player by now, yet the read gives 0 until DetectPlayer has set the
    // pointers.
    EXPECT_EQ(GetPlayerByte(0x69), 0) << "nothing before the detection";
    EXPECT_TRUE(DetectPlayer());
    EXPECT_TRUE(PlayerPresent);
    EXPECT_EQ(PlayerBlock, pc::player::kBlock);
    EXPECT_EQ(PlayerEntry, pc::player::kStackEntry);
    EXPECT_EQ(PlayerId, pc::player::kId);
    PlayerCommand3();
    PlayerCommand0();
    EXPECT_TRUE(m.pc->player.playing());
    SetPlayerByte(0x69, 0);
    // Raw access goes round the unit: it proves that the write reached the block, and below it
    // plants values that a cached read would miss.
    EXPECT_EQ(m.pc->machine.rawRead8((pc::player::kBlock + 0x69).linear()), 0);
    m.pc->machine.rawWrite8((pc::player::kBlock + 0x69).linear(), 9);
    EXPECT_EQ(GetPlayerByte(0x69), 9);
    m.pc->machine.rawWrite8((pc::player::kBlock + 255).linear(), 0xA7);
    EXPECT_EQ(GetPlayerByte(255), 0xA7);
}

TEST(PlayerLinkUnit, TheMarkComesWhileTheScriptWaits) {
    IntroPc m;
    PlayerLinkReset();
    DetectPlayer();
    PlayerCommand3();
    PlayerCommand0();
    SetPlayerByte(0x69, 0);
    const auto start = m.pc->machine.now();
    // The limit is in emulated time; without it a mark that never came would hang the test.
    const auto waited = testsupport::RunBounded(m.pc->machine, 30 * pc::kSecond, [] {
        // The body is empty because the read itself moves the machine's clock on, which lets the
        // player reach its mark.
        while (GetPlayerByte(0x69) == 0) {
        }
        return 0;
    });
    ASSERT_EQ(waited.powerOff, "") << "no mark within 30 s";
    const double seconds = double(m.pc->machine.now() - start) / double(pc::kSecond);
    EXPECT_GT(seconds, 2.0);
    EXPECT_LT(seconds, 6.0);
}

}  // namespace
}  // namespace intro_test
