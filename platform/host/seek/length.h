// A show's length: the program run once on a PC of its own, silent and as fast
// as the host allows, to its own end.
#pragma once

#include <optional>

#include "platform/host/run/run.h"
#include "platform/pc.h"

namespace host {

// The virtual time the program ends at with these settings, or nothing when it
// has not ended by kLengthBound (a program that waits for a key).
std::optional<pc::Ticks> showLength(const Program& program, const pc::PcSettings& settings);

}  // namespace host
