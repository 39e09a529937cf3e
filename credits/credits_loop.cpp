/*
 * Runs the credits as repeated passes over one LoopState, which CreditsMain owns and StartCredits
 * resets. A pass waits for the retrace, erases the ball where the last pass left it, takes new
 * positions, then draws ball and word. With a detected player the positions come from its song
 * position and tick counter, so the picture follows the music; otherwise both step by one per
 * pass.
 */
#include "credits/credits_loop.h"

#include "credits/player_client.h"
#include "credits/renderer.h"
#include "platform/dos.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/stdout.h"

namespace credits {

namespace {

constexpr std::uint8_t kVideo = 0x10;
constexpr std::uint8_t kKeyboardBios = 0x16;
constexpr std::uint16_t kKeyboardData = 0x60;
constexpr std::uint8_t kMode13h = 0x13;
constexpr std::uint8_t kTextMode = 0x03;

void SetVideoMode(std::uint8_t mode) {
    dos::Regs r;
    r.ax = mode;  // AH = 00h: set mode
    dos::intr(kVideo, r);
}

}  // namespace

void StartCredits(LoopState& state) {
    state = LoopState{};
    SetVideoMode(kMode13h);
    state.detected = std::uint8_t(DetectPlayer());
    if (state.detected == 1) {
        PlayerCommand(kStop);
        state.ballPhase = std::uint16_t(PlayerTicks());
        PlayerCommand(kPlay);
    }
}

bool CreditsPass(LoopState& s) {
    s.creditCounter = std::int16_t(s.creditCounter + 1);
    // 281 becomes 1, so the counter stays within 1 to 280.
    if (s.creditCounter > kCreditCycle) s.creditCounter = std::int16_t(s.creditCounter - kCreditCycle);
    if (const std::string_view* line = CreditLineFor(s.creditCounter)) rtl::WriteStdout(*line);

    WaitRetraceStart();
    // The phase must still be the old one here, or the previous ball would stay on screen.
    EraseBall(kBallX, std::uint16_t(BallHeight(s.ballPhase)));

    if (s.detected == 1) {
        s.wordIndex = std::int16_t(PlayerSongPosition());
        s.ballPhase = std::uint16_t(PlayerTicks());
    } else {
        s.wordIndex = std::int16_t(s.wordIndex + 1);
        s.ballPhase = std::uint16_t(s.ballPhase + 1);
    }
    // DrawWord needs an index from 0 to 45: song position 100 becomes word 8.
    s.wordIndex = std::int16_t(rtl::Mod(s.wordIndex, kWordCount));

    DrawBall(kBallX, std::uint16_t(BallHeight(s.ballPhase)));
    if (s.wordIndex != s.shownWord) {
        ClearWordArea();
        s.shownWord = s.wordIndex;
    }
    // Drawn even when unchanged: at its lowest, y = 106, the ball's erased box reaches row 121,
    // inside the word area.
    DrawWord(s.wordIndex);

    s.lastScan = dos::inp(kKeyboardData);
    return s.lastScan == kEscapeMake;
}

// Reading the port leaves the BIOS key queue alone, so a keystroke is taken from it here; INT 16h
// waits if none is queued.
void EndCredits() {
    dos::Regs r;
    r.ax = 0x0000;  // AH = 00h: read a keystroke
    dos::intr(kKeyboardBios, r);
    SetVideoMode(kTextMode);
}

int CreditsMain() {
    LoopState state;
    StartCredits(state);
    while (!CreditsPass(state)) {
    }
    EndCredits();
    return 0;
}

int CreditsProgram() {
    ResetPlayerClient();
    return CreditsMain();
}

}  // namespace credits
