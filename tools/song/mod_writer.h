// A writer for four-channel tracker modules ("M.K." format): 31 sample slots,
// an order list of up to 128 positions and patterns of 64 rows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace song {

struct Sample {
    std::string name;
    std::vector<std::int8_t> data;  // even length, at most 131070 bytes
    std::uint8_t volume = 64;
    std::size_t loopStart = 0;  // bytes; a loop of length 0 means none
    std::size_t loopLength = 0;
};

struct Cell {
    std::uint16_t period = 0;  // 0: no note
    std::uint8_t sample = 0;   // 1-31, 0: none
    std::uint8_t effect = 0;   // 0-F
    std::uint8_t param = 0;
};

struct Pattern {
    std::array<std::array<Cell, 4>, 64> rows{};
};

struct Module {
    std::string title;
    std::vector<Sample> samples;  // slot 1 onwards
    std::vector<Pattern> patterns;
    std::vector<std::uint8_t> orders;
};

// The period of a note: octave 1-3, semitone 0-11 (C = 0), finetune 0.
std::uint16_t period(int octave, int semitone);

// The module as file bytes.
std::vector<std::uint8_t> encode(const Module& m);

}  // namespace song
