// The host's command line, the same for every program.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace host {

// Which frame a still shows: N, 'last' or a virtual time ('3.84s').
struct Screenshot {
    bool last = false;         // the frame on screen when the program ends
    std::uint64_t frame = 0;   // else this frame, counted from 0 at power-on
    std::optional<double> at;  // else the frame on screen at this virtual time (seconds)
    std::string file;
    std::string given;  // N:FILE as given, for messages
};

struct Press {
    std::string key;
    double at = 0;      // virtual seconds
    double hold = 0.1;  // seconds until the break code
};

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool window = false;
    std::vector<Screenshot> screenshots;
    std::string frameLog;
    std::optional<double> stopAfter;  // virtual seconds
    // Outputs from the first frame whose scan-out begins at this virtual
    // time or later; the machine runs silent before it.
    std::optional<double> startAt;
    // The window.
    int scale = 3;
    bool fullscreen = false;
    bool vsync = false;
    std::string screenshotDir;  // where the screenshot key saves; empty: "."
    std::string presentLog;
    std::string contactSheet;   // a sheet of frames taken every few seconds
    // As a viewer sees it: stills and the video, 4:3 at the view size.
    std::vector<Screenshot> viewShots;
    int viewWidth = 1440, viewHeight = 1080;  // 4:3 at 1080 lines
    bool viewSizeGiven = false;  // --view-size: also the size of the window's screenshots
    std::string record;            // a video of the run (.mp4 or .mkv)
    int recordQuality = 18;        // x264's constant rate factor: fine edges of enlarged pixels stay clean
    std::string captureDir;        // where the record key saves; empty: "."
    // Sound.
    std::string music;  // a module to play instead of the built-in song
    bool mute = false;
    std::string wav;    // the soundtrack of the run
    // Services of the machine.
    std::string dir;                   // DOS current directory; empty: the host's
    std::optional<unsigned> memoryKB;  // free conventional memory for the heap
    bool noMouse = false;
    bool noPlayer = false;
    // DOS standard output: drawn on the screen (true) or redirected to the host's
    // standard output (false); unset: redirected when the host's is a file, a pipe
    // or a FIFO, else drawn.
    std::optional<bool> consoleScreen;
    std::vector<Press> presses;
    // The trace of what the program asks of the PC, and which kinds it shows
    // (unset: all; bits of pc::trace::Kind).
    std::string trace;
    std::optional<unsigned> traceKinds;
};

// Seconds of an option (at most six decimals) as exact virtual time: whole
// microseconds first, so a day's worth of seconds keeps every digit.
inline pc::Ticks ticksOfSeconds(double seconds) {
    return pc::Ticks(std::llround(seconds * 1e6)) * pc::kMicrosecond;
}

// Seconds of an option written back as given: every decimal it had, no
// trailing zeros ("3", "2.73", "100.000001").
std::string secondsText(double seconds);

// Parses argv; on a bad option or value returns false with a one-line message.
bool parseOptions(int argc, const char* const* argv, Options& out, std::string& error);

// The --help text for a program called `name`.
std::string helpText(const std::string& name, const std::string& description);

}  // namespace host
