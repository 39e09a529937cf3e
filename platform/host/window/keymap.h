// Host keys as the PC's keyboard sends them: set-1 make codes (the break code
// is the make code | 80h) and the ASCII code the BIOS stores beside it.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <cstdint>
#include <optional>

namespace host {

struct PcKey {
    std::uint8_t scan = 0;
    std::uint8_t ascii = 0;
};

// Escape, letters, digits, Enter, space, cursor keys, function keys and a few
// more; shift selects upper-case letters. Keys without a PC code: nullopt.
std::optional<PcKey> pcKey(SDL_Scancode key, bool shift);

}  // namespace host
