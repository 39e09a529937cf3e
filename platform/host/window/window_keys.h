// The keys the window keeps for itself: one row per key, with what it does and
// its line in --help. Keys in this table never reach the emulated keyboard.
#pragma once

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <span>

#include "platform/host/window/window_keys_help.h"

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
    SeekBack,    // a few seconds back: the PC runs again from power-on, silent, to there
    SeekForward, // a few seconds forward: the PC runs on, silent, to there
    FrameBack,   // one frame back, paused
    Restart,     // from power-on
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

}  // namespace host
