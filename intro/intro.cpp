/*
 * Plays the intro as one straight script that IntroMain runs from top to bottom. LoadPicture fills
 * the buffers behind PicTop and PicBottom and ShowPicture copies them to the screen, so each load
 * has to precede the show that needs it. The palette decides when the first picture becomes
 * visible: it is drawn while all colours are black, and the ramps then bring it up.
 */
#include "intro/intro.h"

#include "intro/load_picture.h"
#include "intro/pen.h"
#include "intro/pictures.h"
#include "intro/plasma.h"
#include "intro/sine_table.h"
#include "intro/tweaked_mode.h"
#include "intro/units/gfx.h"
#include "intro/units/mouse.h"
#include "intro/units/player_link.h"
#include "intro/units/vga.h"
#include "platform/runtime/console.h"
#include "platform/runtime/runtime.h"

namespace intro {

pc::FarPtr PicTop;
pc::FarPtr PicBottom;

namespace {

struct Bar {
    std::uint16_t row;
    std::uint8_t colour;
};
// Five rows at each edge, darkest outermost: after raiseGreyBand colour n has level 4n, so 6 to 14
// give 24 to 56. RollBars shifts exactly five rows a side and relies on this height.
constexpr Bar kBars[] = {{0, 6},   {1, 8},   {2, 10},  {3, 12},  {4, 14},
                         {479, 6}, {478, 8}, {477, 10}, {476, 12}, {475, 14}};

// The program's initialised data, as a freshly loaded program has it.
void resetProgramData() {
    PlayerLinkReset();
    SineTableRef = nullptr;
    PicTop = {};
    PicBottom = {};
}

void startUnits() {
    crt::Start();
    GfxStart();
    VgaStart();
    MouseStart();
}

void blueRamps() {
    // Blue falls from 32 at colour 128 to 1 at 191, then climbs from 0 at 192 to 15 at 255, so the
    // ramps meet in the dark.
    for (int i = 128; i <= 191; ++i) SetColour(std::uint8_t(i), 0, 0, std::uint8_t(32 - (i - 128) / 2));
    for (int i = 192; i <= 255; ++i) SetColour(std::uint8_t(i), 0, 0, std::uint8_t((i - 192) / 4));
}

void redPalette() {
    for (int i = 0; i <= 15; ++i) SetColour(std::uint8_t(i), std::uint8_t(4 * i), std::uint8_t(4 * i), std::uint8_t(4 * i));
    // No ramp covers these colours and flash left them at 63, so they are put back to black here.
    for (int i = 16; i <= 127; ++i) SetColour(std::uint8_t(i), 0, 0, 0);
    for (int i = 128; i <= 191; ++i) SetColour(std::uint8_t(i), std::uint8_t(32 - (i - 128) / 2), 0, 0);
    for (int i = 192; i <= 255; ++i) SetColour(std::uint8_t(i), std::uint8_t((i - 192) / 4), 0, 0);
}

void allColours(std::uint8_t level) {
    for (int i = 0; i <= 255; ++i) SetColour(std::uint8_t(i), level, level, level);
}

void drawBars() {
    for (const Bar& bar : kBars) FillRow(bar.row, bar.colour);
}

// The grey band (colours 0-15) comes up in three steps, a tenth of a second each.
void raiseGreyBand() {
    for (int s = 0; s <= 2; ++s) {
        for (int i = 0; i <= 15; ++i) {
            const std::uint8_t grey = std::uint8_t(i << s);
            SetColour(std::uint8_t(i), grey, grey, grey);
        }
        rtl::Delay(100);
    }
}

// Every colour white for a moment, from the next retrace on.
void flash() {
    WaitRetrace();
    allColours(63);
    rtl::Delay(80);
}

// Polls the player's mark byte. Without a player GetPlayerByte gives 0 for good, so the test
// inside the loop is what ends the wait.
void waitForMark() {
    while (GetPlayerByte(kMarkOffset) == 0) {
        if (!PlayerPresent) {
            rtl::Delay(kNoPlayerPauseMs);
            return;
        }
    }
}

}  // namespace

int IntroMain() {
    resetProgramData();
    startUnits();

    if (!MouseReset()) {
        crt::WriteLn();
        crt::WriteLn("You need a mouse for this quicktro.");
        crt::WriteLn("It's stupid, yes, we know...");
        rtl::Halt(1);
    }

    DetectPlayer();
    PlayerCommand3();
    PlayerCommand0();
    // Cleared before the show starts, so that a mark left from earlier playing cannot end
    // waitForMark at once.
    SetPlayerByte(kMarkOffset, 0);

    BuildSineTable();
    SineTableRef = SineTable.data();

    PicTop = rtl::GetMem(kHalfSize);
    PicBottom = rtl::GetMem(kHalfSize);
    LoadPicture(kFirstPicture);

    SetTweakedMode();
    allColours(0);
    ShowPicture();
    // Replaces the buffers only; the first picture stays in video memory until the ShowPicture
    // after RollBars.
    LoadPicture(kSecondPicture);
    blueRamps();
    drawBars();
    raiseGreyBand();
    RollBars();
    ShowPicture();

    waitForMark();

    flash();
    WaitRetrace();
    redPalette();
    ShowPicture();
    Plasma();
    FadeOut(1);

    SetMode(0x13);
    // Column 120, row 60 in driver coordinates, where DrawFigure sets its first dot.
    MouseMoveTo(240, 60);
    MouseShow();
    rtl::Delay(1000);
    DrawFigure();
    rtl::Delay(4000);

    rtl::FreeMem(PicTop, kHalfSize);
    rtl::FreeMem(PicBottom, kHalfSize);
    SetMode(0x03);
    return 0;
}

}  // namespace intro
