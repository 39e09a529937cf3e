#include "platform/host/window/window_keys.h"

#include <array>
#include <cstdio>

namespace host {

namespace {

// Alt+Pause, Alt+F12, Ctrl+F5 and Ctrl+Alt+F5 as in DOSBox, Alt+Enter as in
// DOSBox and most emulators; Alt with the key a video player uses for the
// frame step (.) and mute (m); Alt+P where a keyboard has no Pause key; Alt+R
// where the X server keeps Ctrl+Alt+F5 for switching consoles. Seeking takes
// Alt with the keys of video players: the arrows, ',' for a frame back, Home.
constexpr std::array<WindowKey, 16> kWindowKeys{{
    {SDL_SCANCODE_PAUSE, false, true, WindowAction::Pause, "Alt+Pause", "pause and resume (clock and sound)"},
    {SDL_SCANCODE_P, false, true, WindowAction::Pause, "Alt+P", "pause and resume, as Alt+Pause"},
    {SDL_SCANCODE_PERIOD, false, true, WindowAction::Step, "Alt+.", "while paused: one frame forward"},
    {SDL_SCANCODE_COMMA, false, true, WindowAction::FrameBack, "Alt+,", "one frame back (pauses)"},
    {SDL_SCANCODE_LEFT, false, true, WindowAction::SeekBack, "Alt+Left", "5 s back (run again from power-on)"},
    {SDL_SCANCODE_RIGHT, false, true, WindowAction::SeekForward, "Alt+Right", "5 s forward"},
    {SDL_SCANCODE_HOME, false, true, WindowAction::Restart, "Alt+Home", "from the start"},
    {SDL_SCANCODE_F12, false, true, WindowAction::Fast, "Alt+F12", "hold: run 4 times as fast, no sound"},
    {SDL_SCANCODE_M, false, true, WindowAction::Mute, "Alt+M", "sound off and on"},
    {SDL_SCANCODE_RETURN, false, true, WindowAction::Fullscreen, "Alt+Enter", "fullscreen and back"},
    {SDL_SCANCODE_F11, false, false, WindowAction::Fullscreen, "F11", "fullscreen and back"},
    {SDL_SCANCODE_F12, false, false, WindowAction::Screenshot, "F12", "save the picture as seen, 4:3 (--screenshot-dir)"},
    {SDL_SCANCODE_F5, true, false, WindowAction::Screenshot, "Ctrl+F5", "save the picture as seen, as F12"},
    {SDL_SCANCODE_F5, true, true, WindowAction::Record, "Ctrl+Alt+F5", "start and stop a video (--capture-dir)"},
    {SDL_SCANCODE_R, false, true, WindowAction::Record, "Alt+R", "start and stop a video, as Ctrl+Alt+F5"},
    {SDL_SCANCODE_F3, false, false, WindowAction::Overlay, "F3", "the card's registers and colours, over the picture"},
}};

}  // namespace

std::span<const WindowKey> windowKeys() { return kWindowKeys; }

const WindowKey* findWindowKey(SDL_Scancode key, unsigned mod) {
    const bool ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;
    for (const WindowKey& k : kWindowKeys)
        if (k.key == key && k.ctrl == ctrl && k.alt == alt) return &k;
    return nullptr;
}

std::string windowKeysHelp() {
    std::string text = "Keys in the window (they never reach the PC's keyboard):\n";
    for (const WindowKey& k : kWindowKeys) {
        char line[96];
        std::snprintf(line, sizeof line, "  %-21s  %s\n", k.name, k.help);
        text += line;
    }
    return text;
}

}  // namespace host
