// The credits' main procedure: mode 13h, the player restarted, then one pass
// per frame (credit line, retrace, ball, word, keyboard) until the Escape
// make code, then one BIOS keystroke and text mode.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace credits {

// The four credit lines; each ends in 15 backspaces that bring the cursor
// back to where it began.
extern const std::array<std::string_view, 4> CreditLines;

// One letter of a big word: its character code and its x.
struct BigLetter {
    std::uint8_t code;
    std::uint16_t x;
};
constexpr std::uint16_t kWordY = 120;
constexpr int kWordCount = 46;
// The word of each reduced word index (empty: nothing is drawn).
extern const std::array<std::span<const BigLetter>, kWordCount> WordTable;

// The y of the ball's box for phase p; only p mod 64 counts.
std::int16_t BallHeight(std::uint16_t phase);

constexpr std::uint16_t kBallX = 130;
constexpr std::int16_t kCreditCycle = 280;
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

// The credit line of the cycle position 1..280, or none (at 280).
const std::string_view* CreditLineFor(std::int16_t counter);
// Draws the word of a reduced word index.
void DrawWord(std::int16_t wordIndex);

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
