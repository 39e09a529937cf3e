// The Mouse unit: the four mouse-driver calls of the finale (INT 33h).
#pragma once

#include <cstdint>

namespace intro {

// Start-up: takes the unit's 80-byte heap block.
void MouseStart();

// True when a driver and a mouse answer; the pointer is hidden afterwards.
bool MouseReset();
void MouseShow();
void MouseHide();
// Driver coordinates: x runs 0-639 over the 320 columns of mode 13h.
void MouseMoveTo(std::uint16_t x, std::uint16_t y);

}  // namespace intro
