// Progress of long headless work on stderr when it is a terminal: virtual
// seconds done and the speed against real time, a line redrawn in place.
#pragma once

#include <chrono>
#include <string>

#include "platform/types.h"

namespace host {

class Progress {
public:
    // Shows nothing unless `enabled` (stderr a terminal, work worth showing).
    Progress(std::string name, bool enabled);
    // The virtual clock stands at `now`: redraws at most a few times a second.
    void at(pc::Ticks now);
    // Ends the line.
    void done();

private:
    std::string name_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point wall0_, next_;
};

}  // namespace host
