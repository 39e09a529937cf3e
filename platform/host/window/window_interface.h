// What a run calls of the window and its sound. The window module (SDL2) makes
// them; a run holds them by these interfaces alone, which have no code of
// their own outside the module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/host/window/card_view.h"
#include "platform/types.h"
#include "platform/vga/vga.h"

namespace host {

class AudioInterface;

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

    // Called at the end of every emulated frame: waits until the frame is due,
    // presents it, and handles the window's events. Throws pc::PowerOff when
    // the window is closed.
    virtual void frame(const pc::Frame& f) = 0;
    // The wall clock starts with virtual time 0 now.
    virtual void startClock() = 0;
    // The sound device the window's keys pause and silence (not owned; may be null).
    virtual void attachAudio(AudioInterface* audio) = 0;
    // Whether a video is being recorded: the title says so.
    virtual void setRecording(bool on) = 0;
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
};

}  // namespace host
