// A run that begins at a moment of virtual time. From power-on the machine runs
// as fast as the host allows with every output held back (no picture, sound,
// frame-log line, video or still) up to the first frame whose scan-out begins at
// or after the moment; from that frame on everything is written as a run from
// power-on writes it, with the same frame numbers and times. The sound begins
// with the sample at the moment; a video begins at it (its time 0), with the
// frame on screen then.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sound/sound_out.h"
#include "platform/types.h"
#include "platform/vga/vga.h"

namespace host {

class StartAt {
public:
    // Frames this close before the moment are drawn, so that the one on
    // screen at it is there for the stills and the video.
    static constexpr pc::Ticks kDrawAhead = 100 * pc::kMillisecond;

    StartAt() = default;
    // From `at` (0: from power-on, nothing held back).
    explicit StartAt(pc::Ticks at) : at_(at), live_(at <= 0) {}

    pc::Ticks at() const { return at_; }
    // Whether the outputs are written.
    bool live() const { return live_; }

    // What becomes of a frame the card hands out before the outputs begin.
    enum class Use {
        Held,    // before the moment: nothing
        Moment,  // on screen at the moment: the stills and the video only
        Out,     // every output
    };
    Use use(const pc::Frame& f) const {
        if (live_) return Use::Out;
        return f.end > at_ ? Use::Moment : Use::Held;
    }

    // At each frame's end while held: true once, when the outputs begin with
    // the next frame (the frame that ended did so at or after the moment).
    bool frameEnd(pc::Ticks end) {
        if (live_ || end < at_) return false;
        live_ = true;
        return true;
    }
    // Whether a frame that ended at `end` is close enough to the moment for
    // the frames after it to be drawn.
    bool drawFrom(pc::Ticks end) const { return !live_ && end + kDrawAhead >= at_; }
    // The run ended (or its clock passed the moment without a frame's end):
    // the outputs take what is left. False when it ended before the moment.
    bool endAt(pc::Ticks now) {
        if (now >= at_) live_ = true;
        return live_;
    }

    // A block of sound cut to what lies at or after the moment's sample;
    // false when nothing of it does.
    bool sound(pc::Ticks& start, const std::int16_t*& frames, std::size_t& count) const {
        if (at_ <= 0) return true;
        const std::int64_t first = pc::SoundOut::frameAt(at_);
        const std::int64_t a = pc::SoundOut::frameAt(start);
        if (a >= first) return true;
        if (a + std::int64_t(count) <= first) return false;
        const std::size_t skip = std::size_t(first - a);
        frames += 2 * skip;
        count -= skip;
        start = pc::SoundOut::timeOf(first);
        return true;
    }
    // A time of the run for a file whose sound begins at the moment: the same
    // whole number of samples after the moment's sample as `t` is after power-on's.
    pc::Ticks fromMoment(pc::Ticks t) const {
        if (at_ <= 0) return t;
        const std::int64_t n = pc::SoundOut::frameAt(t) - pc::SoundOut::frameAt(at_);
        return n > 0 ? pc::SoundOut::timeOf(n) : 0;
    }

private:
    pc::Ticks at_ = 0;
    bool live_ = true;
};

}  // namespace host
