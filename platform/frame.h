// The picture the card hands its frame sink at each vertical retrace: all a
// host needs of the card to show, log or record a frame.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace pc {

// One finished frame: an RGB image at the mode's native size.
struct Frame {
    std::uint64_t number = 0;  // counted from 0 at power-on
    Ticks end = 0;             // virtual time of the retrace start that ended it
    int width = 0;
    int height = 0;
    double hz = 0;
    const std::uint8_t* rgb = nullptr;  // width * height * 3 bytes, row by row
    bool changed = true;                // differs from the frame before
    const std::uint8_t* rowsChanged = nullptr;  // per row: 1 when it differs from the frame before
};

}  // namespace pc
