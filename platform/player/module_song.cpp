#include "platform/player/module_song.h"

#include <xmp.h>

#include <array>
#include <cstring>
#include <new>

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

// A kept timeline: "KXQT", then little-endian words: libxmp's version, the
// quiet and output rates, the module's stamp (two words) and the count of
// ticks; then five bytes a tick: position, row, frames (two bytes), looped.
constexpr char kTimelineMagic[4] = {'K', 'X', 'Q', 'T'};
constexpr std::size_t kTimelineHeader = 4 + 6 * 4, kTimelineTick = 5;

void putWord(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
std::uint32_t wordAt(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The module's stamp: its length and its bytes, eight at a time (FNV-1a's
// primes).
std::uint64_t stampOf(std::span<const std::uint8_t> bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull ^ bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        h = (h ^ w) * 0x100000001b3ull;
    }
    for (; i < bytes.size(); ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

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

std::unique_ptr<ModuleSong> ModuleSong::load(std::span<const std::uint8_t> bytes, std::string& error,
                                             std::span<const std::uint8_t> timeline) {
    if (bytes.empty()) {
        error = "the file is empty";
        return nullptr;
    }
    std::unique_ptr<ModuleSong> song(new ModuleSong());
    song->bytes_ = bytes;
    song->marks_ = readModMarks(bytes);
    song->moduleStamp_ = stampOf(bytes);
    // libxmp times the four-channel family (whatever reads it) at 250 Hz with
    // a time factor of 10, at tempos of 32 to 255.
    song->tempoTimed_ = bytes.size() >= kModPatterns && modChannels(bytes.data() + kModSignature) > 0;
    // With its own timeline the song was read by this libxmp when the
    // timeline was made: libxmp reads it again only once it plays.
    const bool kept = !timeline.empty() && song->keepTimeline(timeline);
    if (!kept) {
        if (!song->readModule(error)) return nullptr;
        song->bytes_ = {};  // read: a copy the caller frees may go
    }
    song->rewind();
    return song;
}

bool ModuleSong::readModule(std::string& error) {
    if (context_) return true;
    void* const context = xmp_create_context();
    if (!context) {
        error = "out of memory";
        return false;
    }
    const int rc = xmp_load_module_from_memory(ctx(context), bytes_.data(), long(bytes_.size()));
    if (rc != 0) {
        error = rc == -XMP_ERROR_FORMAT ? "not a module format libxmp knows"
                : rc == -XMP_ERROR_LOAD ? "the module is damaged or cut short"
                                        : "the module cannot be loaded";
        xmp_free_context(ctx(context));
        return false;
    }
    context_ = context;
    return true;
}

void ModuleSong::needModule() {
    std::string error;
    // This libxmp read these very bytes when their timeline was made: only
    // memory can fail it now.
    if (!readModule(error)) throw std::bad_alloc();
}

ModuleSong::~ModuleSong() {
    if (!context_) return;
    xmp_end_player(ctx(context_));
    xmp_release_module(ctx(context_));
    xmp_free_context(ctx(context_));
}

void ModuleSong::start(Render render) {
    needModule();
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
    onKept_ = keptTicks_ > 0;
    framesPlayed_ = 0;
    started_ = -1;
    lastPosition_ = lastRow_ = -1;
    markGiven_ = false;
}

PlayerSong::Step ModuleSong::tick() {
    // The song's own timeline while nobody may listen; when somebody may, or
    // the timeline ends, libxmp brought to the tick reached, without a sound.
    if (onKept_) {
        const bool attached = out_ && out_->attached();
        if (!attached && ticks_ < keptTicks_) {
            const std::uint8_t* t = kept_.data() + std::size_t(ticks_++) * kTimelineTick;
            return finishTick(t[0], t[1], t[4] != 0, false, t[2] | t[3] << 8);
        }
        onKept_ = false;
        replay(attached ? Render::Stereo : Render::Quiet);
    }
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
    return finishTick(fi.pos, fi.row, fi.loop_count > 0, ended, frames);
}

PlayerSong::Step ModuleSong::finishTick(int position, int row, bool looped, bool ended, std::int64_t frames) {
    Step step;
    if (machine_ && started_ < 0) started_ = machine_->now();
    tickLength_ = SoundOut::timeOf(framesPlayed_ + frames) - SoundOut::timeOf(framesPlayed_);
    if (tickLength_ <= 0) tickLength_ = 20 * kMillisecond;
    framesPlayed_ += frames;

    step.position = std::uint8_t(position);
    if (position != lastPosition_ || row != lastRow_) {
        if (marks_.empty()) {
            if (position == 1 && lastPosition_ != 1) step.mark = 1;
        } else if (auto it = marks_.find({position, row}); it != marks_.end()) {
            step.mark = it->second;
        }
    }
    // Whatever the module, the mark comes: at the latest when the song first
    // loops (back at its loop point) or ends.
    if (!step.mark && !markGiven_ && (looped || ended)) step.mark = 1;
    if (step.mark) markGiven_ = true;
    lastPosition_ = position;
    lastRow_ = row;
    return step;
}

std::vector<ModuleSong::QuietTick> ModuleSong::quietTimeline(std::int64_t limit) {
    std::vector<QuietTick> ticks;
    rewind();
    if (tempoTimed_) {
        // As tick() plays for nobody: Quiet, at volume 0.
        start(Render::Quiet);
        xmp_set_player(ctx(context_), XMP_PLAYER_VOLUME, 0);
        while (std::int64_t(ticks.size()) < limit) {
            const bool ended = xmp_play_frame(ctx(context_)) != 0;
            xmp_frame_info fi;
            xmp_get_frame_info(ctx(context_), &fi);
            const std::int64_t frames = quietFrames(fi, ended);
            if (frames < 0 || frames > 0xFFFF || fi.pos < 0 || fi.pos > 0xFF || fi.row < 0 || fi.row > 0xFF) break;
            ticks.push_back({std::uint8_t(fi.pos), std::uint8_t(fi.row), std::uint16_t(frames), fi.loop_count > 0});
        }
    }
    rewind();
    return ticks;
}


std::vector<std::uint8_t> ModuleSong::encodeTimeline(const std::vector<QuietTick>& ticks) const {
    std::vector<std::uint8_t> out(kTimelineMagic, kTimelineMagic + 4);
    putWord(out, xmp_vercode);
    putWord(out, kQuietRate);
    putWord(out, SoundOut::kRate);
    putWord(out, std::uint32_t(moduleStamp_));
    putWord(out, std::uint32_t(moduleStamp_ >> 32));
    putWord(out, std::uint32_t(ticks.size()));
    for (const QuietTick& t : ticks) {
        out.push_back(t.position);
        out.push_back(t.row);
        out.push_back(std::uint8_t(t.frames));
        out.push_back(std::uint8_t(t.frames >> 8));
        out.push_back(t.looped ? 1 : 0);
    }
    return out;
}

bool ModuleSong::keepTimeline(std::span<const std::uint8_t> encoded) {
    kept_ = {};
    keptTicks_ = 0;
    onKept_ = false;
    if (encoded.size() < kTimelineHeader || std::memcmp(encoded.data(), kTimelineMagic, 4) != 0) return false;
    const std::uint8_t* p = encoded.data() + 4;
    if (wordAt(p) != xmp_vercode || wordAt(p + 4) != std::uint32_t(kQuietRate) ||
        wordAt(p + 8) != std::uint32_t(SoundOut::kRate) || wordAt(p + 12) != std::uint32_t(moduleStamp_) ||
        wordAt(p + 16) != std::uint32_t(moduleStamp_ >> 32))
        return false;
    const std::uint32_t count = wordAt(p + 20);
    if (encoded.size() != kTimelineHeader + std::size_t(count) * kTimelineTick || !tempoTimed_) return false;
    if (count == 0) return false;
    kept_ = encoded.subspan(kTimelineHeader);
    keptTicks_ = count;
    // Taken from the song's start: now, before any tick, or at the next rewind.
    onKept_ = ticks_ == 0;
    return true;
}

}  // namespace pc
