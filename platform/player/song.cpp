/*
 * Derives a looping position and mark from a tick count alone; the constructor's lower bounds keep
 * the divisors above zero.
 */
#include "platform/player/song.h"

#include <algorithm>

namespace pc {

TimelineSong::TimelineSong(const Timeline& t) : timeline_(t) {
    timeline_.ticksPerSecond = std::max(1, timeline_.ticksPerSecond);
    timeline_.ticksPerPosition = std::max(1, timeline_.ticksPerPosition);
    timeline_.positions = std::clamp(timeline_.positions, 1, 256);
    timeline_.markTick = std::max(0, timeline_.markTick);
}

PlayerSong::Step TimelineSong::tick() {
    ++ticks_;
    const std::int64_t loop = std::int64_t(timeline_.ticksPerPosition) * timeline_.positions;
    const std::int64_t inLoop = ticks_ % loop;
    Step s;
    s.position = std::uint8_t(inLoop / timeline_.ticksPerPosition);
    // With the defaults a loop is 96 * 60 = 5760 ticks, so ticks 175 and 5935 both give mark 1.
    s.mark = inLoop == timeline_.markTick % loop;
    return s;
}

}  // namespace pc
