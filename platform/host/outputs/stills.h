// Stills of chosen frames: screenshots at the mode's native size and view
// shots (as a viewer sees them), picked by frame number, 'last' or time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame.h"
#include "platform/host/options/options.h"

namespace host {

class Stills {
public:
    Stills(const std::vector<Screenshot>& native, const std::vector<Screenshot>& view, int viewWidth, int viewHeight);
    bool empty() const { return shots_.empty(); }

    // A frame on screen from `start` until f.end; failures go to `errors`.
    void frame(const pc::Frame& f, pc::Ticks start, std::vector<std::string>& errors);
    // Whether end() has anything to save.
    bool wantsEnd() const;
    // The screen when the run ends at `now`: 'last', and times past the last
    // whole frame; a time after the end, or a frame never reached, is an error.
    void end(const std::uint8_t* rgb, int width, int height, pc::Ticks now, std::vector<std::string>& errors);

private:
    struct Shot {
        Screenshot select;
        bool view = false;
        bool done = false;
    };
    void save(Shot& s, const std::uint8_t* rgb, int width, int height, std::vector<std::string>& errors);
    std::vector<Shot> shots_;
    int viewWidth_, viewHeight_;
    std::uint64_t frames_ = 0;  // frames seen
};

}  // namespace host
