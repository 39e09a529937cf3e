/*
 * Turns the loop's two counters and the ball's phase into what is shown. The word table is built
 * at compile time from letter lists, and its spans point into those static arrays, so they stay
 * valid for the whole run. CreditLineFor and BallHeight only compute a result, while DrawWord
 * hands its letters to the renderer. None of them checks its argument, so the caller keeps the
 * counters in range.
 */
#include "credits/loop_tables.h"

#include <cstdlib>

#include "credits/renderer.h"

namespace credits {

namespace {

using namespace std::string_view_literals;
// Blanks pad the shorter names to cover what the line before left: "tessulo" and two blanks
// overwrite the nine letters of "quenbrask".
constexpr std::array<std::string_view, 4> kCreditLines = {
    "code: quenbrask\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b"sv,
    "code: tessulo  \b\b\b\b\b\b\b\b\b\b\b\b\b\b\b"sv,
    "music: zamfel \b\b\b\b\b\b\b\b\b\b\b\b\b\b\b"sv,
    "music: ovik   \b\b\b\b\b\b\b\b\b\b\b\b\b\b\b"sv,
};
static_assert(kCreditLines[0].size() == 30 && kCreditLines[1].size() == 30);
static_assert(kCreditLines[2].size() == 29 && kCreditLines[3].size() == 29);

constexpr BigLetter kIf[] = {{'I', 90}, {'f', 140}};
constexpr BigLetter kYoure[] = {{'y', 0}, {'o', 50}, {'u', 100}, {'\'', 150}, {'r', 200}, {'e', 250}};
constexpr BigLetter kAlamer[] = {{'a', 0}, {'l', 60}, {'a', 105}, {'m', 155}, {'e', 205}, {'r', 255}};
constexpr BigLetter kAnd[] = {{'a', 75}, {'n', 125}, {'d', 175}};
constexpr BigLetter kYa[] = {{'y', 60}, {'a', 125}, {'\'', 180}};
constexpr BigLetter kKnow[] = {{'k', 35}, {'n', 100}, {'o', 150}, {'w', 200}};
constexpr BigLetter kIt[] = {{'i', 90}, {'t', 140}};
constexpr BigLetter kHit[] = {{'h', 65}, {'i', 125}, {'t', 175}};
constexpr BigLetter kEsc[] = {{'<', 25}, {'e', 75}, {'s', 125}, {'c', 175}, {'>', 225}};
constexpr BigLetter kClick[] = {{'c', 30}, {'l', 80}, {'i', 130}, {'c', 180}, {'k', 230}};

constexpr std::array<std::span<const BigLetter>, kWordCount> MakeWordTable() {
    // Entries not filled below stay empty spans, so word indexes 0 and 23 to 36 draw nothing.
    std::array<std::span<const BigLetter>, kWordCount> table{};
    // The sentence, a word at a time, at 1..11, again at 12..22, and at 37..45
    // without its last two words.
    constexpr std::span<const BigLetter> sentence[] = {kIf,  kYoure, kAlamer, kAnd,  kYa,   kKnow,
                                                       kIt,  kHit,   kEsc,    kClick, kClick};
    for (int i = 0; i < 11; ++i) {
        table[1 + i] = sentence[i];
        table[12 + i] = sentence[i];
        // The limit of 9 makes 45 the last index written, the end of the table.
        if (i < 9) table[37 + i] = sentence[i];
    }
    return table;
}

}  // namespace

const std::array<std::string_view, 4> CreditLines = kCreditLines;
const std::array<std::span<const BigLetter>, kWordCount> WordTable = MakeWordTable();

std::int16_t BallHeight(std::uint16_t phase) {
    // The doubled phase runs 0 to 126, so the swing runs -50 to 76. Phase 0 gives y = 80, phase 25
    // the top at 30, phase 63 the lowest point at 106.
    const std::int16_t swing = std::int16_t(((2 * phase) & 127) - 50);
    return std::int16_t(std::abs(swing) + 30);
}

const std::string_view* CreditLineFor(std::int16_t counter) {
    // The tests rely on their rising order: 70 fails the first and gets the second line.
    if (counter < 70) return &CreditLines[0];
    if (counter < 140) return &CreditLines[1];
    if (counter < 210) return &CreditLines[2];
    if (counter < kCreditCycle) return &CreditLines[3];
    return nullptr;
}

void DrawWord(std::int16_t wordIndex) {
    // The index is used unchecked; CreditsPass reduces it modulo kWordCount first.
    for (const BigLetter& letter : WordTable[wordIndex]) DrawBigLetter(letter.x, kWordY, letter.code);
}

}  // namespace credits
