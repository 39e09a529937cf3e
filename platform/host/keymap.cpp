/*
 * Translates an SDL key into the PC scan code and character a program expects, by searching a
 * constant table. SDL scancodes denote physical positions, so the characters follow the US layout
 * of the table whatever layout the host uses.
 */
#include "platform/host/keymap.h"

#include <array>
#include <utility>

namespace host {

namespace {

// One key: its scan code, then the characters without and with Shift. A character of 0 marks a key
// that yields none, such as F1 or an arrow.
struct Entry {
    SDL_Scancode key;
    std::uint8_t scan;
    std::uint8_t ascii;
    std::uint8_t shifted;
};

// The size must equal the number of rows. Too small does not compile; too large leaves zeroed rows
// whose key equals SDL_SCANCODE_UNKNOWN, so an unknown key would be found with scan code 0.
constexpr std::array<Entry, 55> kKeys{{
    {SDL_SCANCODE_ESCAPE, 0x01, 0x1B, 0x1B},  {SDL_SCANCODE_1, 0x02, '1', '!'},
    {SDL_SCANCODE_2, 0x03, '2', '@'},         {SDL_SCANCODE_3, 0x04, '3', '#'},
    {SDL_SCANCODE_4, 0x05, '4', '$'},         {SDL_SCANCODE_5, 0x06, '5', '%'},
    {SDL_SCANCODE_6, 0x07, '6', '^'},         {SDL_SCANCODE_7, 0x08, '7', '&'},
    {SDL_SCANCODE_8, 0x09, '8', '*'},         {SDL_SCANCODE_9, 0x0A, '9', '('},
    {SDL_SCANCODE_0, 0x0B, '0', ')'},         {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08, 0x08},
    {SDL_SCANCODE_TAB, 0x0F, 0x09, 0x00},     {SDL_SCANCODE_Q, 0x10, 'q', 'Q'},
    {SDL_SCANCODE_W, 0x11, 'w', 'W'},         {SDL_SCANCODE_E, 0x12, 'e', 'E'},
    {SDL_SCANCODE_R, 0x13, 'r', 'R'},         {SDL_SCANCODE_T, 0x14, 't', 'T'},
    {SDL_SCANCODE_Y, 0x15, 'y', 'Y'},         {SDL_SCANCODE_U, 0x16, 'u', 'U'},
    {SDL_SCANCODE_I, 0x17, 'i', 'I'},         {SDL_SCANCODE_O, 0x18, 'o', 'O'},
    {SDL_SCANCODE_P, 0x19, 'p', 'P'},         {SDL_SCANCODE_RETURN, 0x1C, 0x0D, 0x0D},
    {SDL_SCANCODE_A, 0x1E, 'a', 'A'},         {SDL_SCANCODE_S, 0x1F, 's', 'S'},
    {SDL_SCANCODE_D, 0x20, 'd', 'D'},         {SDL_SCANCODE_F, 0x21, 'f', 'F'},
    {SDL_SCANCODE_G, 0x22, 'g', 'G'},         {SDL_SCANCODE_H, 0x23, 'h', 'H'},
    {SDL_SCANCODE_J, 0x24, 'j', 'J'},         {SDL_SCANCODE_K, 0x25, 'k', 'K'},
    {SDL_SCANCODE_L, 0x26, 'l', 'L'},         {SDL_SCANCODE_Z, 0x2C, 'z', 'Z'},
    {SDL_SCANCODE_X, 0x2D, 'x', 'X'},         {SDL_SCANCODE_C, 0x2E, 'c', 'C'},
    {SDL_SCANCODE_V, 0x2F, 'v', 'V'},         {SDL_SCANCODE_B, 0x30, 'b', 'B'},
    {SDL_SCANCODE_N, 0x31, 'n', 'N'},         {SDL_SCANCODE_M, 0x32, 'm', 'M'},
    {SDL_SCANCODE_SPACE, 0x39, ' ', ' '},     {SDL_SCANCODE_F1, 0x3B, 0, 0},
    {SDL_SCANCODE_F2, 0x3C, 0, 0},            {SDL_SCANCODE_F3, 0x3D, 0, 0},
    {SDL_SCANCODE_F4, 0x3E, 0, 0},            {SDL_SCANCODE_F5, 0x3F, 0, 0},
    {SDL_SCANCODE_F6, 0x40, 0, 0},            {SDL_SCANCODE_F7, 0x41, 0, 0},
    {SDL_SCANCODE_F8, 0x42, 0, 0},            {SDL_SCANCODE_F9, 0x43, 0, 0},
    {SDL_SCANCODE_F10, 0x44, 0, 0},           {SDL_SCANCODE_UP, 0x48, 0, 0},
    {SDL_SCANCODE_LEFT, 0x4B, 0, 0},          {SDL_SCANCODE_RIGHT, 0x4D, 0, 0},
    {SDL_SCANCODE_DOWN, 0x50, 0, 0},
}};

}  // namespace

// Shift selects the character and leaves the scan code alone: the 1 key gives 0x02 with '1' or
// '!', and Tab with Shift gives 0x0F with 0. Keys outside the table, the Shift keys among them,
// give an empty result that the caller must check for.
std::optional<PcKey> pcKey(SDL_Scancode key, bool shift) {
    for (const auto& e : kKeys)
        if (e.key == key) return PcKey{e.scan, shift ? e.shifted : e.ascii};
    return std::nullopt;
}

}  // namespace host
