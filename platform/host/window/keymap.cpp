#include "platform/host/window/keymap.h"

#include <array>
#include <string>

#include "platform/keyboard/keys.h"

namespace host {

namespace {

// Host keys by the PC key names of platform/keyboard/keys.h, which hold the
// set-1 codes; only what Shift makes of a key is said here.
struct Named {
    SDL_Scancode key;
    const char* name;
    std::uint8_t shifted;  // ASCII with Shift held
};

constexpr std::array<Named, 9> kNamed{{
    {SDL_SCANCODE_ESCAPE, "esc", 0x1B},
    {SDL_SCANCODE_RETURN, "enter", 0x0D},
    {SDL_SCANCODE_SPACE, "space", ' '},
    {SDL_SCANCODE_TAB, "tab", 0x00},
    {SDL_SCANCODE_BACKSPACE, "backspace", 0x08},
    {SDL_SCANCODE_UP, "up", 0x00},
    {SDL_SCANCODE_DOWN, "down", 0x00},
    {SDL_SCANCODE_LEFT, "left", 0x00},
    {SDL_SCANCODE_RIGHT, "right", 0x00},
}};

// What Shift makes of 1, 2, ... 9, 0 on a US keyboard.
constexpr char kShiftedDigits[] = "!@#$%^&*()";

}  // namespace

std::optional<PcKey> pcKey(SDL_Scancode key, bool shift) {
    std::string name;
    std::uint8_t shifted = 0;
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) {
        const char c = char('a' + (key - SDL_SCANCODE_A));
        name = std::string(1, c);
        shifted = std::uint8_t(c - 'a' + 'A');
    } else if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0) {
        const int i = key - SDL_SCANCODE_1;  // 0 for 1, ... 9 for 0
        name = std::string(1, char(i == 9 ? '0' : '1' + i));
        shifted = std::uint8_t(kShiftedDigits[i]);
    } else if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) {
        name = "f" + std::to_string(1 + (key - SDL_SCANCODE_F1));
    } else {
        for (const auto& n : kNamed)
            if (n.key == key) {
                name = n.name;
                shifted = n.shifted;
            }
    }
    if (name.empty()) return std::nullopt;
    const auto code = pc::keyByName(name);
    if (!code) return std::nullopt;
    return PcKey{code->scan, shift ? shifted : code->ascii};
}

}  // namespace host
