// Geometry and timing from the registers; where the raster is at a given time.
#include "platform/vga/vga.h"

#include <algorithm>
#include <numeric>

namespace pc {

namespace {
constexpr std::int64_t kClock25 = 25'175'000;
constexpr std::int64_t kClock28 = 28'322'000;
}  // namespace

void Vga::recomputeTiming() {
    VgaTiming t;
    const std::uint8_t ov = crtc_.reg[crtc::kOverflow];
    t.dotClockHz = ((misc_ & misc::kClockSelectMask) >> misc::kClockSelectShift) == 1 ? kClock28 : kClock25;
    if (seq_.reg[seq::kClockingMode] & seq::kHalfDotClock) t.dotClockHz /= 2;
    t.charDots = (seq_.reg[seq::kClockingMode] & seq::kDots8) ? 8 : 9;
    t.hTotalChars = crtc_.reg[crtc::kHorizontalTotal] + 5;
    t.hDisplayChars = crtc_.reg[crtc::kHorizontalDisplayEnd] + 1;
    t.vTotalLines = (crtc_.reg[crtc::kVerticalTotal] | (ov & crtc::kVerticalTotal8 ? 0x100 : 0) | (ov & crtc::kVerticalTotal9 ? 0x200 : 0)) + 2;
    t.vDisplayLines = (crtc_.reg[crtc::kVerticalDisplayEnd] | (ov & crtc::kVerticalDisplayEnd8 ? 0x100 : 0) |
                       (ov & crtc::kVerticalDisplayEnd9 ? 0x200 : 0)) + 1;
    t.vRetraceStart = crtc_.reg[crtc::kVerticalRetraceStart] | (ov & crtc::kVerticalRetraceStart8 ? 0x100 : 0) |
                      (ov & crtc::kVerticalRetraceStart9 ? 0x200 : 0);
    {
        // The retrace ends on the first line whose low four bits match 11h's.
        int endBits = crtc_.reg[crtc::kVerticalRetraceEnd] & crtc::kRetraceEndMask;
        int len = (endBits - (t.vRetraceStart & crtc::kRetraceEndMask)) & crtc::kRetraceEndMask;
        if (len == 0) len = 16;
        t.vRetraceEnd = t.vRetraceStart + len;
    }
    t.vDisplayLines = std::min(t.vDisplayLines, t.vTotalLines);
    t.graphics = ac_.reg[ac::kModeControl] & ac::kGraphics;
    t.color256 = t.graphics && (ac_.reg[ac::kModeControl] & ac::kColor8Bit);
    const std::uint8_t msl = crtc_.reg[crtc::kMaximumScanLine];
    if (t.graphics) {
        t.scanLinesPerRow = ((msl & crtc::kMaxScanLineMask) + 1) * ((msl & crtc::kScanDoubling) ? 2 : 1);
        t.width = t.hDisplayChars * (t.color256 ? t.charDots / 2 : t.charDots);
        t.height = (t.vDisplayLines + t.scanLinesPerRow - 1) / t.scanLinesPerRow;
    } else {
        t.scanLinesPerRow = 1;
        t.width = t.hDisplayChars * t.charDots;
        t.height = t.vDisplayLines;
    }
    if (t == timing_) return;

    const Ticks now = machine_.now();
    if (timing_.vTotalLines) {
        // Re-anchor at the start of the line in progress, so the raster goes on
        // from where it is with the new line length. A line counter beyond the
        // new total starts a frame.
        const RasterPos pos = rasterAt(now);
        const bool drawingCurrent = scan_.renderFrameK <= pos.k;  // else the next frame is being drawn
        const int line = pos.line < t.vTotalLines ? pos.line : 0;
        raster_.anchorTime = lineStart(pos.k);
        raster_.anchorLine = line;
        if (line < t.vRetraceStart % t.vTotalLines) {
            // This frame ends at the coming retrace: what was drawn of it stays;
            // lines it showed before an earlier frame end count as drawn.
            scan_.renderFrameK = -line;
            scan_.renderedLine = drawingCurrent ? std::min(scan_.renderedLine, line)
                                           : std::min(line, t.drawnLines());
        } else {
            // Past the new retrace start: the next frame is drawn from its line 0.
            scan_.renderFrameK = t.vTotalLines - line;
            scan_.renderedLine = 0;
        }
    } else {
        raster_.anchorTime = now;
        raster_.anchorLine = 0;
        scan_.renderFrameK = 0;
        scan_.renderedLine = 0;
    }
    const bool sizeChanged = t.width != timing_.width || t.height != timing_.height;
    timing_ = t;
    const std::int64_t linePs = t.dotsPerLine() * kSecond;
    const std::int64_t g = std::gcd(t.dotClockHz, linePs);
    raster_.linesNum = t.dotClockHz / g;
    raster_.linesDen = linePs / g;
    raster_.displayTicks = Ticks(__int128(t.hDisplayChars) * t.charDots * kSecond / t.dotClockHz);
    publishStoreWindow();
    if (sizeChanged) {
        // The picture is black at its new size; it is made when drawing
        // needs it (a run that draws nothing never fills it).
        scan_.rgb.clear();
        if (scan_.rendering) sizePicture();
        scan_.rowSeq.assign(std::size_t(t.height), ChangeNumber{});
        scan_.rowsChanged.assign(std::size_t(t.height), 1);
        scan_.haveFrame = false;
    }
    changes_.globalSeq = ++changes_.changeSeq;
    scheduleFrameEnd();
    updateNextRender();
}

void Vga::sizePicture() {
    const std::size_t bytes = std::size_t(timing_.width) * std::size_t(timing_.height) * 3;
    if (scan_.rgb.size() != bytes) scan_.rgb.assign(bytes, 0);
}

// The line's time and the time's line go through the fraction in lowest
// terms: its products fit in 64 bits for the first ten minutes or so after the
// raster's anchor (the 128-bit ones the rest of the time), the same quotients.
Ticks Vga::lineStart(std::int64_t k) const {
    // Rounded up, so that the raster at this time is on line k itself.
    std::int64_t num;
    if (!__builtin_mul_overflow(k, raster_.linesDen, &num)) [[likely]] {
        std::int64_t q = num / raster_.linesNum;
        if (num % raster_.linesNum > 0) ++q;
        return raster_.anchorTime + q;
    }
    const __int128 wide = __int128(k) * raster_.linesDen;
    __int128 q = wide / raster_.linesNum;
    if (wide % raster_.linesNum > 0) ++q;
    return raster_.anchorTime + Ticks(q);
}

Vga::RasterPos Vga::rasterAt(Ticks t) const {
    std::int64_t k, num;
    if (!__builtin_mul_overflow(t - raster_.anchorTime, raster_.linesNum, &num)) [[likely]] {
        k = num / raster_.linesDen;
        if (num < 0 && num % raster_.linesDen) --k;
    } else {
        const __int128 wide = __int128(t - raster_.anchorTime) * raster_.linesNum;
        k = std::int64_t(wide / raster_.linesDen);
        if (wide < 0 && wide % raster_.linesDen) --k;
    }
    std::int64_t abs = raster_.anchorLine + k;
    int line = int(((abs % timing_.vTotalLines) + timing_.vTotalLines) % timing_.vTotalLines);
    return {k, line};
}

int Vga::currentLine() const { return rasterAt(machine_.now()).line; }

Ticks Vga::nextLineStart(int line) const { return lineStartFrom(line, false); }

Ticks Vga::lineStartFrom(int line, bool strictlyLater) const {
    const Ticks now = machine_.now();
    const RasterPos pos = rasterAt(now);
    const int vt = timing_.vTotalLines;
    std::int64_t ahead = ((line % vt) - pos.line + vt) % vt;
    if (ahead == 0 && (strictlyLater || lineStart(pos.k) < now)) ahead = vt;
    return lineStart(pos.k + ahead);
}

bool Vga::inVerticalRetrace() const {
    const int rs = timing_.vRetraceStart, re = timing_.vRetraceEnd, vt = timing_.vTotalLines;
    if (rs >= vt) return false;  // the counter never reaches the retrace start
    const int line = currentLine();
    if (re <= vt) return line >= rs && line < re;
    return line >= rs || line < re - vt;
}

void Vga::scheduleFrameEnd() {
    if (raster_.frameEvent) machine_.cancel(raster_.frameEvent);
    raster_.frameEvent = 0;
    if (timing_.vRetraceStart >= timing_.vTotalLines) return;  // no retrace, no frame end
    raster_.frameEvent = machine_.schedule(lineStartFrom(timing_.vRetraceStart, true), [this] { onFrameEnd(); });
}

}  // namespace pc
