// What a run calls of the window and its sound. The window module (SDL2) makes
// them; a run holds them by these interfaces alone, which have no code of
// their own outside the module.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/frame.h"
#include "platform/host/window/card_view.h"
#include "platform/types.h"

namespace host {

// Exit status when the person closes the window.
constexpr int kExitWindowClosed = 3;

struct WindowOptions {
    std::string title;
    int scale = 3;  // first size: scale x (320 x 240)
    bool fullscreen = false;
    bool vsync = false;
    std::string screenshotDir = ".";
    std::string screenshotPrefix = "shot";
    // The screenshot key saves the picture as seen, 4:3: at this size, or 0 x 0
    // for the size of the picture in the window.
    int shotWidth = 0, shotHeight = 0;
    FILE* presentLog = nullptr;  // one line per presented frame: frame wall_us (not owned)
    bool muted = false;          // no sound from the start (--mute)
    // When not empty, the screenshot key saves nothing and says this instead.
    std::string shotsRefused;
    // Non-zero once the run is to end (a signal was caught): a pause lets go,
    // so that the machine reaches its next event and stops.
    const volatile std::sig_atomic_t* stopRequest = nullptr;
};

class AudioInterface;

// Where the window's seek keys ask to go.
enum class SeekKind { Back, Forward, FrameBack, Restart };

class WindowInterface {
public:
    virtual ~WindowInterface() = default;

    // Input for the machine: a key's set-1 code (make or break) with its ASCII
    // code, and the pointer in the mouse driver's 640 x 200 space.
    std::function<void(std::uint8_t scan, bool make, std::uint8_t ascii)> onKey;
    std::function<void(int x640, int y)> onPointer;
    // The record key: start or stop a video.
    std::function<void()> onRecordKey;
    // The card's state for its overlay (F3 shows and hides it), read at each
    // frame the overlay is drawn over.
    std::function<CardView()> readCard;
    // A seek key: the run goes there and the frames go on from the new moment.
    std::function<void(SeekKind)> onSeek;

    // Called at the end of every emulated frame: waits until the frame is due,
    // presents it, and handles the window's events. Throws pc::PowerOff when
    // the window is closed.
    virtual void frame(const pc::Frame& f) = 0;
    // The wall clock starts with virtual time `at` now.
    virtual void startClock(pc::Ticks at) = 0;
    // The sound device the window's keys pause and silence (not owned; may be null).
    virtual void attachAudio(AudioInterface* audio) = 0;
    // Whether a video is being recorded: the title says so.
    virtual void setRecording(bool on) = 0;
    // The show's length for the timeline (negative: not known).
    virtual void setLength(pc::Ticks length) = 0;
};

class AudioInterface {
public:
    virtual ~AudioInterface() = default;
    virtual void play(pc::Ticks start, const std::int16_t* frames, std::size_t count) = 0;
    // Times the device's queue ran dry while sound was coming.
    virtual int underruns() const = 0;
    // Paused, the device holds what it has queued and plays it on resuming.
    virtual void setPaused(bool paused) = 0;
    // Silenced, samples are dropped and the queue is emptied.
    virtual void setSilenced(bool silenced) = 0;
    // What is queued is dropped (a seek): the sound goes on from the next samples.
    virtual void flush() = 0;
};

}  // namespace host
