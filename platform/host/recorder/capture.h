// The run's video: one file given before the run (--record), or recordings
// started and stopped by a key in the window, numbered in a folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/recorder/recorder.h"

namespace host {

class Capture {
public:
    // `base`: view size and quality; `dir` and `prefix` name the numbered files.
    Capture(const RecordSettings& base, std::string dir, std::string prefix);
    ~Capture();

    // Starts recording into `path` from virtual time `origin`.
    bool start(const std::string& path, pc::Ticks origin, std::string& error);
    // The record key: stops the recording, or starts one into the next
    // numbered file. `message` says what happened.
    bool toggle(pc::Ticks now, std::string& message);
    bool active() const { return bool(recorder_); }

    void frame(const pc::Frame& f, pc::Ticks start) {
        if (recorder_) recorder_->frame(f, start);
    }
    void sound(pc::Ticks start, const std::int16_t* frames, std::size_t count) {
        if (recorder_) recorder_->sound(start, frames, count);
    }
    // Finishes the file being written, if any.
    bool stop(pc::Ticks end, std::string& error);

private:
    RecordSettings base_;
    std::string dir_, prefix_;
    unsigned counter_ = 0;
    std::unique_ptr<Recorder> recorder_;
};

}  // namespace host
