// One emulated PC, put together from its parts: the machine core, the VGA card
// and the BIOS, and the services loaded at power-on.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios/video_bios.h"
#include "platform/dos/dos_kernel.h"
#include "platform/keyboard/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse/mouse_driver.h"
#include "platform/player/player.h"
#include "platform/sound/sound_out.h"
#include "platform/vga/vga.h"

namespace pc {

// A module's bytes: a shared copy (a file read), or bytes that last as long
// as the program (its own song), used where they are.
class ModuleBytes {
public:
    ModuleBytes() = default;
    ModuleBytes(std::shared_ptr<const std::vector<std::uint8_t>> copy)
        : copy_(std::move(copy)), bytes_(copy_ ? std::span<const std::uint8_t>(*copy_) : std::span<const std::uint8_t>()),
          given_(copy_ != nullptr) {}
    // `timeline`: the song's ticks played for nobody, made with it at build
    // time (ModuleSong::keepTimeline), lasting as long.
    static ModuleBytes lasting(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> timeline = {}) {
        ModuleBytes m;
        m.bytes_ = bytes;
        m.timeline_ = timeline;
        m.given_ = true;
        return m;
    }
    explicit operator bool() const { return given_; }
    std::span<const std::uint8_t> operator*() const { return bytes_; }
    std::span<const std::uint8_t> timeline() const { return timeline_; }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> copy_;
    std::span<const std::uint8_t> bytes_, timeline_;
    bool given_ = false;  // even an empty file is given, to be refused by the loader
};

// What can be set about the machine before it is switched on.
struct PcSettings {
    AccessCost cost;
    std::string dir;           // the DOS current directory (host folder); empty: "."
    unsigned memoryKB = 480;   // free conventional memory for the program's heap
    std::uint32_t memoryBytes = 0;  // when non-zero: the free memory in bytes (16-byte steps), not memoryKB
    bool stdoutIsTerminal = true;   // DOS standard output is the console; else redirected to the host
    bool mouse = true;         // a mouse driver is installed
    bool player = true;        // the resident music player is loaded
    // The module the player plays (any format libxmp reads); none: a silent
    // built-in timeline. The host checks that it loads before switching on.
    ModuleBytes music;
    std::vector<KeyPress> presses;  // scripted key strokes, in virtual time
};

class Pc {
public:
    explicit Pc(const PcSettings& settings = {});
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    Machine machine;
    Vga vga;
    VideoBios videoBios;
    // Where DOS standard output and the console echo reach the host; the host
    // supplies it (none: dropped). Standard error: dosKernel.hostStderr.
    std::function<void(std::string_view)> hostStdout;
    DosKernel dosKernel;
    Keyboard keyboard;
    MouseDriver mouse;  // loaded unless settings().mouse is false
    Player player;      // loaded unless settings().player is false
    SoundOut sound;     // what the player's music sounds like; hosts attach sinks
    // Why settings().music did not load (the player then plays its silent
    // timeline); empty when it loaded or none was given.
    std::string musicError;

    const PcSettings& settings() const { return settings_; }

private:
    PcSettings settings_;
};

}  // namespace pc
