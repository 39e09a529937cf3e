// What the resident player plays: a song as a timeline of ticks. The player
// asks it how long the next tick lasts and what each tick brings.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace pc {

class PlayerSong {
public:
    // What one tick brings.
    struct Step {
        std::uint8_t position = 0;  // the song position after the tick
        std::uint8_t mark = 0;      // non-zero: the tick carries the synchronisation mark, this value
    };

    virtual ~PlayerSong() = default;
    // Back to the beginning of the song.
    virtual void rewind() = 0;
    // The song position before the first tick.
    virtual std::uint8_t startPosition() const { return 0; }
    // The virtual time from now to the next tick.
    virtual Ticks tickLength() const = 0;
    // Plays one tick.
    virtual Step tick() = 0;
};

// The silent built-in song: a fixed rate, a fixed number of ticks per song
// position, a number of positions that loops, and the mark at one tick.
class TimelineSong : public PlayerSong {
public:
    struct Timeline {
        int ticksPerSecond = 50;
        int ticksPerPosition = 96;
        int positions = 60;
        int markTick = 175;  // ticks after the start: 3.5 s at 50 Hz
    };

    TimelineSong() = default;
    // Rates, lengths and counts below 1 are taken as 1.
    explicit TimelineSong(const Timeline& t);

    void rewind() override { ticks_ = 0; }
    Ticks tickLength() const override { return kSecond / timeline_.ticksPerSecond; }
    Step tick() override;

    const Timeline& timeline() const { return timeline_; }

private:
    Timeline timeline_;
    std::int64_t ticks_ = 0;  // ticks since the start of the song
};

}  // namespace pc
