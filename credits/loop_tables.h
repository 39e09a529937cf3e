// The fixed data of the credits' loop: the credit lines, the words of the
// song and the ball's bounce.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace credits {

// The four credit lines; each ends in 15 backspaces that bring the cursor
// back to where it began.
extern const std::array<std::string_view, 4> CreditLines;
constexpr std::int16_t kCreditCycle = 280;
// The credit line of the cycle position 1..280, or none (at 280).
const std::string_view* CreditLineFor(std::int16_t counter);

// One letter of a big word: its character code and its x.
struct BigLetter {
    std::uint8_t code;
    std::uint16_t x;
};
constexpr std::uint16_t kWordY = 120;
constexpr int kWordCount = 46;
// The word of each reduced word index (empty: nothing is drawn).
extern const std::array<std::span<const BigLetter>, kWordCount> WordTable;
// Draws the word of a reduced word index.
void DrawWord(std::int16_t wordIndex);

// The ball stands at this x; BallHeight gives the y of its box for phase p
// (only p mod 64 counts).
constexpr std::uint16_t kBallX = 130;
std::int16_t BallHeight(std::uint16_t phase);

}  // namespace credits
