// The wave table of the plasma: one period of a cosine scaled to 0-254.
#pragma once

#include <array>
#include <cstdint>

namespace intro {

extern std::array<std::uint8_t, 256> SineTable;
// Where Plasma finds the table; set by the scene script right after BuildSineTable.
extern const std::uint8_t* SineTableRef;

void BuildSineTable();

}  // namespace intro
