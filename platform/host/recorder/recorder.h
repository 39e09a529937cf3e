// A video of the run with its sound: H.264 (libx264) and AAC in MP4 or
// Matroska, written with FFmpeg's libraries. Every emulated frame becomes one
// video frame at its virtual presentation time (a variable-rate stream); the
// sound is placed sample-exact on the same clock. Scaling, conversion and
// encoding run on threads of their own behind bounded queues, so the run waits
// only when the encoder falls behind and memory stays flat.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/frame.h"
#include "platform/types.h"

namespace host {

struct RecordSettings {
    std::string path;  // .mp4 or .mkv
    int width = 1440;  // the view: even sizes, 4:3 for the picture itself
    int height = 1080;
    int quality = 18;  // x264's constant rate factor: 0 lossless .. 51 worst
    pc::Ticks origin = 0;  // virtual time of the recording's start
    std::string videoEncoder = "libx264";  // FFmpeg's name of the H.264 encoder
};

// The recorder lives in a module of its own with FFmpeg's libraries
// (record_host.h), loaded only by a run that records: a run holds it by this
// interface alone, which has no code outside the module.
class Recorder {
public:
    // Checks the format and the encoders, opens the file and writes its header;
    // nullptr with a message when any of it fails (nothing runs yet).
    static std::unique_ptr<Recorder> open(const RecordSettings& settings, std::string& error);
    virtual ~Recorder() = default;  // finishes the file if finish() was not called
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // A frame shown from `start` (virtual time) until the next frame's start.
    virtual void frame(const pc::Frame& f, pc::Ticks start) = 0;
    // A block of sound: interleaved 16-bit stereo at the PC's rate from `start`.
    virtual void sound(pc::Ticks start, const std::int16_t* frames, std::size_t count) = 0;
    // Ends the streams at `end` (the last frame lasts until then), writes the
    // index and closes the file. False with a message when writing failed.
    virtual bool finish(pc::Ticks end, std::string& error) = 0;

    virtual const std::string& path() const = 0;
    // Frames handed to the encoder so far.
    virtual std::uint64_t frames() const = 0;
    // CPU seconds of the view thread (scaling and conversion), once finished.
    virtual double viewSeconds() const = 0;

    struct Impl;

protected:
    Recorder() = default;
};

}  // namespace host
