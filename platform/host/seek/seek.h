// Seeking in a live show: a seek back runs the PC again from power-on, silent,
// to the new moment (StartAt); a seek forward runs the same PC on, silent, to
// it. Both hosts that play a show live (the window, the page) do this.
#pragma once

#include "platform/types.h"

namespace host {

// Thrown out of the program to run it again from power-on, with its outputs
// held back until `at`.
struct SeekBack {
    pc::Ticks at = 0;
};

// How far a run looks for the program's own end to give the show a length: a
// program that has not ended by then (one that waits for a key) has none.
constexpr pc::Ticks kLengthBound = 60 * pc::kSecond;

}  // namespace host
