// The soundtrack of a headless run as a WAV file (16-bit stereo, 44100 Hz):
// every sample at the frame its virtual time gives, silence in between.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/sound/sound_out.h"

namespace host {

class WavWriter {
public:
    // nullptr with a message when the file cannot be written.
    static std::unique_ptr<WavWriter> open(const std::string& path, std::string& error);
    ~WavWriter();

    void play(pc::Ticks start, const std::int16_t* frames, std::size_t count);
    // Pads with silence up to `end` and completes the header.
    bool finish(pc::Ticks end, std::string& error);

private:
    WavWriter() = default;
    void silence(std::int64_t frames);
    // Writes the header for what is written so far, so that a run that is
    // killed still leaves a file that plays up to about its last second.
    void refresh();

    std::string path_;
    FILE* file_ = nullptr;
    std::int64_t written_ = 0;  // frames
    std::int64_t nextRefresh_ = pc::SoundOut::kRate;
    bool failed_ = false;
    bool seekable_ = true;  // a file, not a pipe: the header can be refreshed
};

}  // namespace host
