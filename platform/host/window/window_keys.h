// The keys the window keeps for itself: one row per key, with what it does and
// its line in --help. Keys in this table never reach the emulated keyboard.
#pragma once

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <span>
#include <string>

namespace host {

enum class WindowAction {
    Pause,       // pause and resume: the virtual clock and the sound stop
    Step,        // while paused: one frame forward
    Fast,        // while held: a few times real time, no sound
    Mute,        // sound off and on
    Fullscreen,  // fullscreen and back
    Screenshot,  // the current frame as PNG
    Record,      // start and stop a video
    Overlay,     // the card's registers and colours over the picture, and away
};

struct WindowKey {
    SDL_Scancode key;
    bool ctrl, alt;  // modifiers that must be held (Shift is not looked at)
    WindowAction action;
    const char* name;  // as the help and the manual pages write it
    const char* help;  // what it does, one short line
};

// Every key of the window, in the order the help lists them.
std::span<const WindowKey> windowKeys();

// The row for a key pressed with modifiers `mod` (SDL_Keymod), or nullptr.
const WindowKey* findWindowKey(SDL_Scancode key, unsigned mod);

// The "Keys in the window" block of --help, from the table.
std::string windowKeysHelp();

}  // namespace host
