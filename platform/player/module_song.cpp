#include "platform/player/module_song.h"

#include <xmp.h>

#include <array>
#include <cstring>

#include "platform/machine.h"

namespace pc {

namespace {

constexpr std::size_t kModOrderCount = 950, kModOrders = 952, kModSignature = 1080, kModPatterns = 1084;

// Channels of a 31-sample module by its signature; 0 when it is none.
int modChannels(const std::uint8_t* sig) {
    const std::string s(reinterpret_cast<const char*>(sig), 4);
    if (s == "M.K." || s == "M!K!" || s == "FLT4" || s == "4CHN") return 4;
    if (s == "FLT8" || s == "OKTA" || s == "CD81") return 8;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digit(s[0]) && s.substr(1) == "CHN") return s[0] - '0';
    if (digit(s[0]) && digit(s[1]) && s.substr(2) == "CH") return (s[0] - '0') * 10 + (s[1] - '0');
    return 0;
}

xmp_context ctx(void* p) { return static_cast<xmp_context>(p); }

// The rate of a song nobody hears: the lowest libxmp plays at.
constexpr int kQuietRate = XMP_MIN_SRATE;

// libxmp's tick of a module timed at 250 ticks a second at tempo 125 (time
// factor 10): rate x 10 x 250 / tempo / 1000 sample frames, worked out as it
// does, in doubles in the same order, cut to a whole frame; and the tick's
// time in whole microseconds as its frame information gives it.
int tempoFrames(int rate, int bpm) { return int(double(rate) * 10.0 * 250.0 / bpm / 1000); }
int tempoMicroseconds(int bpm) { return int(10.0 * 250.0 / bpm * 1000); }

// The sample frames at the output's rate of a tick just played Quiet (mono at
// kQuietRate), or -1 when they do not follow from its tempo: the module is
// timed otherwise, or the tick mixed nothing (one that ended the song keeps an
// earlier tick's buffer).
std::int64_t quietFrames(const xmp_frame_info& fi, bool ended) {
    if (ended || fi.bpm <= 0) return -1;
    if (fi.buffer_size / 2 != tempoFrames(kQuietRate, fi.bpm) || fi.frame_time != tempoMicroseconds(fi.bpm))
        return -1;
    return tempoFrames(SoundOut::kRate, fi.bpm);
}

}  // namespace

std::map<std::pair<int, int>, std::uint8_t> readModMarks(std::span<const std::uint8_t> bytes) {
    std::map<std::pair<int, int>, std::uint8_t> marks;
    if (bytes.size() < kModPatterns) return marks;
    const int channels = modChannels(bytes.data() + kModSignature);
    if (channels <= 0) return marks;
    const int length = std::min<int>(bytes[kModOrderCount], 128);
    const std::size_t rowSize = std::size_t(channels) * 4, patternSize = 64 * rowSize;
    // Each pattern's rows read once, however many orders play it: the mark of
    // each row (0: none), and the row where the reading stops, at a cell the
    // file does not hold before the row's mark (64: none).
    struct PatternMarks {
        int stopRow = 64;
        std::uint8_t mark[64] = {};
    };
    std::vector<PatternMarks> patterns;
    std::array<std::int16_t, 256> readAs;  // where in `patterns` each number's rows are, -1: not read yet
    readAs.fill(-1);
    patterns.reserve(std::size_t(length));
    for (int order = 0; order < length; ++order) {
        const std::uint8_t number = bytes[kModOrders + std::size_t(order)];
        if (readAs[number] < 0) {
            readAs[number] = std::int16_t(patterns.size());
            PatternMarks& p = patterns.emplace_back();
            const std::size_t base = kModPatterns + number * patternSize;
            for (int row = 0; row < 64 && p.stopRow == 64; ++row) {
                const std::size_t rowAt = base + std::size_t(row) * rowSize;
                const bool whole = rowAt + rowSize <= bytes.size();
                for (int ch = 0; ch < channels; ++ch) {
                    const std::size_t cell = rowAt + std::size_t(ch) * 4;
                    if (!whole && cell + 4 > bytes.size()) {
                        p.stopRow = row;
                        break;
                    }
                    if ((bytes[cell + 2] & 0x0F) == 0x8 && bytes[cell + 3] != 0) {
                        p.mark[row] = bytes[cell + 3];
                        break;
                    }
                }
            }
        }
        const PatternMarks& p = patterns[std::size_t(readAs[number])];
        for (int row = 0; row < p.stopRow; ++row)
            if (p.mark[row]) marks.emplace(std::make_pair(order, row), p.mark[row]);
        if (p.stopRow < 64) return marks;
    }
    return marks;
}

std::unique_ptr<ModuleSong> ModuleSong::load(std::span<const std::uint8_t> bytes, std::string& error) {
    if (bytes.empty()) {
        error = "the file is empty";
        return nullptr;
    }
    std::unique_ptr<ModuleSong> song(new ModuleSong());
    song->context_ = xmp_create_context();
    if (!song->context_) {
        error = "out of memory";
        return nullptr;
    }
    const int rc = xmp_load_module_from_memory(ctx(song->context_), bytes.data(), long(bytes.size()));
    if (rc != 0) {
        error = rc == -XMP_ERROR_FORMAT ? "not a module format libxmp knows"
                : rc == -XMP_ERROR_LOAD ? "the module is damaged or cut short"
                                        : "the module cannot be loaded";
        xmp_free_context(ctx(song->context_));
        song->context_ = nullptr;
        return nullptr;
    }
    song->marks_ = readModMarks(bytes);
    // libxmp times the four-channel family (whatever reads it) at 250 Hz with
    // a time factor of 10, at tempos of 32 to 255.
    song->tempoTimed_ = bytes.size() >= kModPatterns && modChannels(bytes.data() + kModSignature) > 0;
    song->rewind();
    return song;
}

ModuleSong::~ModuleSong() {
    if (!context_) return;
    xmp_end_player(ctx(context_));
    xmp_release_module(ctx(context_));
    xmp_free_context(ctx(context_));
}

std::string ModuleSong::title() const {
    xmp_module_info info;
    xmp_get_module_info(ctx(context_), &info);
    return info.mod ? info.mod->name : "";
}

void ModuleSong::start(Render render) {
    xmp_end_player(ctx(context_));
    xmp_start_player(ctx(context_), render == Render::Quiet ? kQuietRate : SoundOut::kRate,
                     render == Render::Stereo ? 0 : XMP_FORMAT_MONO);
    if (render == Render::Quiet) {
        // Nothing of it is heard: no interpolation, no filters.
        xmp_set_player(ctx(context_), XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
        xmp_set_player(ctx(context_), XMP_PLAYER_DSP, 0);
    }
    render_ = render;
    heard_ = true;  // the player starts at full volume
    startDue_ = false;
}

bool ModuleSong::replay(Render render) {
    start(render);
    bool ended = false;
    if (ticks_ > 0) {
        xmp_set_player(ctx(context_), XMP_PLAYER_VOLUME, 0);
        heard_ = false;
        for (std::int64_t i = 0; i < ticks_; ++i) ended = xmp_play_frame(ctx(context_)) != 0;
    }
    return ended;
}

void ModuleSong::rewind() {
    // A song nobody hears is played in mono: half the samples to clear and to
    // convert each tick, with the same ticks (their length in sample frames
    // does not depend on the channels), rows and marks; at libxmp's lowest
    // rate where its ticks' lengths at the output's rate follow from the
    // tempo. One that a sink may listen to later (a recording started by a
    // key) plays in stereo, at volume 0 until then.
    // The player starts with the first tick: a song rewound again before it
    // plays (at its load, when the program stops it) is not started for nothing.
    ticks_ = 0;
    startDue_ = true;
    framesPlayed_ = 0;
    started_ = -1;
    lastPosition_ = lastRow_ = -1;
    markGiven_ = false;
}

PlayerSong::Step ModuleSong::tick() {
    Step step;
    // With nobody to hear or record it the song plays at volume 0, where libxmp
    // mixes no voice: the sequence, the rows and the length of each tick (its
    // count of sample frames) are the same either way.
    const bool heard = out_ && out_->active();
    if (startDue_) start(out_ && out_->attached() ? Render::Stereo : tempoTimed_ ? Render::Quiet : Render::Mono);
    // Somebody listens from now on, or may later: the song again in stereo,
    // brought to the tick it had reached without a sound.
    if (render_ != Render::Stereo && out_ && out_->attached()) replay(Render::Stereo);
    if (heard != heard_) {
        xmp_set_player(ctx(context_), XMP_PLAYER_VOLUME, heard ? 100 : 0);
        heard_ = heard;
    }
    bool ended = xmp_play_frame(ctx(context_)) != 0;
    ++ticks_;
    xmp_frame_info fi;
    xmp_get_frame_info(ctx(context_), &fi);
    std::int64_t frames = -1;
    if (render_ == Render::Quiet) {
        frames = quietFrames(fi, ended);
        if (frames < 0) {
            // A tick whose length does not follow from its tempo: the song
            // from now on at the output's rate, brought to this tick.
            tempoTimed_ = false;
            ended = replay(Render::Mono);
            xmp_get_frame_info(ctx(context_), &fi);
        }
    }
    // 16-bit samples, two to a frame in stereo.
    if (frames < 0) frames = std::int64_t(fi.buffer_size) / (render_ == Render::Stereo ? 4 : 2);
    // Each tick's samples follow the ones before without a gap: the song's own
    // clock, whatever delay the tick's interrupt had.
    if (machine_ && started_ < 0) started_ = machine_->now();
    if (out_ && machine_ && frames && render_ == Render::Stereo)
        out_->play(started_ + SoundOut::timeOf(framesPlayed_), static_cast<const std::int16_t*>(fi.buffer),
                   std::size_t(frames));
    tickLength_ = SoundOut::timeOf(framesPlayed_ + frames) - SoundOut::timeOf(framesPlayed_);
    if (tickLength_ <= 0) tickLength_ = 20 * kMillisecond;
    framesPlayed_ += frames;

    step.position = std::uint8_t(fi.pos);
    if (fi.pos != lastPosition_ || fi.row != lastRow_) {
        if (marks_.empty()) {
            if (fi.pos == 1 && lastPosition_ != 1) step.mark = 1;
        } else if (auto it = marks_.find({fi.pos, fi.row}); it != marks_.end()) {
            step.mark = it->second;
        }
    }
    // Whatever the module, the mark comes: at the latest when the song first
    // loops (back at its loop point) or ends.
    if (!step.mark && !markGiven_ && (fi.loop_count > 0 || ended)) step.mark = 1;
    if (step.mark) markGiven_ = true;
    lastPosition_ = fi.pos;
    lastRow_ = fi.row;
    return step;
}

}  // namespace pc
