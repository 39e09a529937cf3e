/*
 * Finds the smallest p at which the first kRepeats * p entries repeat, or 0.
 */
#include "platform/poll_detector.h"

namespace pc {

int PollDetector::period() const {
    for (int p = 1; p <= kMaxPeriod && kRepeats * p <= length_; ++p) {
        bool same = true;
        for (int i = 0; i < (kRepeats - 1) * p && same; ++i) same = at(i) == at(i + p);
        if (same) return p;
    }
    return 0;
}

}  // namespace pc
