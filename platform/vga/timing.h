// The display's geometry and timing as the card's registers give them: what
// the raster follows, and what the hosts show of the mode.
#pragma once

#include <algorithm>
#include <cstdint>

namespace pc {

// Display geometry and timing derived from the registers.
struct VgaTiming {
    std::int64_t dotClockHz = 0;  // after the sequencer's divide-by-two
    int charDots = 8;
    int hTotalChars = 0;
    int hDisplayChars = 0;
    int vTotalLines = 0;
    int vDisplayLines = 0;
    int vRetraceStart = 0;
    int vRetraceEnd = 0;  // first line after the retrace
    bool graphics = false;
    bool color256 = false;
    int scanLinesPerRow = 1;  // graphics: scan lines showing one memory row
    int width = 0;            // native frame size
    int height = 0;

    std::int64_t dotsPerLine() const { return std::int64_t(hTotalChars) * charDots; }
    // The lines of a frame that are drawn, 0 to drawnLines() - 1: those
    // displayed before the vertical retrace begins.
    int drawnLines() const { return std::min(vDisplayLines, vRetraceStart); }
    double refreshHz() const {
        return dotsPerLine() && vTotalLines ? double(dotClockHz) / double(dotsPerLine()) / vTotalLines : 0.0;
    }
    bool operator==(const VgaTiming&) const = default;
};

}  // namespace pc
