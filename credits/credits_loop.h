// The credits' main procedure: mode 13h, the player restarted, then one pass
// per frame (credit line, retrace, ball, word, keyboard) until the Escape
// make code, then one BIOS keystroke and text mode.
#pragma once

#include <cstdint>

#include "credits/loop_tables.h"

namespace credits {

constexpr std::uint8_t kEscapeMake = 0x01;

// The loop's state, local to the main procedure.
struct LoopState {
    std::int16_t creditCounter = 0;
    std::uint16_t ballPhase = 0;
    std::int16_t wordIndex = 0;
    std::int16_t shownWord = 0;
    std::uint8_t detected = 0;
    std::uint8_t lastScan = 0;
};

// Start-up: mode 13h, then the player detected and its music restarted.
void StartCredits(LoopState& state);
// One pass of the loop; true when it read the Escape make code.
bool CreditsPass(LoopState& state);
// The end: one keystroke taken from the BIOS, text mode.
void EndCredits();

// The main procedure. Its exit status is 0.
int CreditsMain();

// The program as DOS starts it: static data zero, then the main procedure.
int CreditsProgram();

}  // namespace credits
