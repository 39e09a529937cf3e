// The soundtrack of a headless run as a WAV file (16-bit stereo, 44100 Hz):
// every sample at the frame its virtual time gives, silence in between.
//
// The header is 80 bytes: RIFF, a JUNK chunk that keeps room for the sizes of
// RF64 (EBU Tech 3306), fmt, data. Past what 32 bits hold the file becomes
// RF64, its sizes in the ds64 chunk that takes the JUNK's place. Into a pipe
// the sizes are FFFFFFFFh: a stream of unknown length, read to its end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/sound/sound_out.h"

namespace host {

class WavWriter {
public:
    static constexpr std::size_t kHeaderBytes = 80;

    // nullptr with a message when the file cannot be written.
    static std::unique_ptr<WavWriter> open(const std::string& path, std::string& error);
    ~WavWriter();

    void play(pc::Ticks start, const std::int16_t* frames, std::size_t count);
    // Pads with silence up to `end` and completes the header.
    bool finish(pc::Ticks end, std::string& error);

private:
    WavWriter() = default;
    void append(const std::int16_t* frames, std::size_t count);
    void silence(std::int64_t frames);
    // Writes the header for what is written so far, once a second of sound,
    // so that a run that is killed still leaves a file that plays up to about
    // its last second.
    void refresh();
    // The first failure is kept with its errno.
    void fail();

    std::string path_;
    FILE* file_ = nullptr;
    std::int64_t written_ = 0;  // frames
    std::int64_t nextRefresh_ = pc::SoundOut::kRate;
    bool failed_ = false;
    int errno_ = 0;
    bool seekable_ = true;  // a file, not a pipe or a device: the header can be refreshed
};

}  // namespace host
