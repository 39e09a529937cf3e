// The show's position as a video player shows it, drawn by the window over the
// bottom of its picture: the elapsed virtual time, the length where the
// program's end is known, and a bar between them. It draws into the window's
// pixels only, never into a frame.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace host {

// "m:ss.s / m:ss.s", or "m:ss.s" without a length (length < 0).
std::string timelineText(pc::Ticks at, pc::Ticks length);

// Draws the timeline across the bottom of `pixels` (XRGB8888, `pitch` bytes a
// row, width x height), clipped to it.
void drawTimeline(pc::Ticks at, pc::Ticks length, std::uint32_t* pixels, int pitch, int width, int height);

}  // namespace host
