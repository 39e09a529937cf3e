#include "platform/vga/vga.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

constexpr std::int64_t kClock25 = 25'175'000;
constexpr std::int64_t kClock28 = 28'322'000;

// One bit per plane (bits 0-3) widened to one byte per plane.
constexpr std::uint32_t expandPlanes(std::uint8_t bits) {
    return (bits & 1 ? 0x000000FFu : 0u) | (bits & 2 ? 0x0000FF00u : 0u) | (bits & 4 ? 0x00FF0000u : 0u) |
           (bits & 8 ? 0xFF000000u : 0u);
}
constexpr std::uint32_t broadcast(std::uint8_t v) { return std::uint32_t(v) * 0x01010101u; }
constexpr std::uint8_t rotateRight(std::uint8_t v, int n) {
    n &= 7;
    return n ? std::uint8_t((v >> n) | (v << (8 - n))) : v;
}
constexpr std::uint8_t expand6to8(std::uint8_t v) { return std::uint8_t((v << 2) | (v >> 4)); }

}  // namespace

std::uint64_t fnv1a64(const std::uint8_t* data, std::size_t size, std::uint64_t basis) {
    std::uint64_t h = basis;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}

Vga::Vga(Machine& machine)
    : machine_(machine), vram_(kPlaneSize, 0), blockSeq_(kPlaneSize >> kBlockShift, 0) {
    machine_.mapPorts(0x3B4, 0x3B5, this);
    machine_.mapPorts(0x3BA, 0x3BA, this);
    machine_.mapPorts(0x3C0, 0x3CF, this);
    machine_.mapPorts(0x3D4, 0x3D5, this);
    machine_.mapPorts(0x3DA, 0x3DA, this);
    machine_.mapWindow(this);
    // Until the BIOS sets a mode: a plausible 640x400 frame so the raster runs.
    crtc_[crtc::kHorizontalTotal] = 0x5F;
    crtc_[crtc::kHorizontalDisplayEnd] = 0x4F;
    crtc_[crtc::kVerticalTotal] = 0xBF;
    crtc_[crtc::kOverflow] = 0x1F;
    crtc_[crtc::kVerticalRetraceStart] = 0x9C;
    crtc_[crtc::kVerticalRetraceEnd] = 0x8E;
    crtc_[crtc::kVerticalDisplayEnd] = 0x8F;
    crtc_[crtc::kMaximumScanLine] = 0x0F;
    seq_[seq::kReset] = 0x03;
    seq_[seq::kMapMask] = 0x0F;
    gc_[gc::kBitMask] = 0xFF;
    misc_ = 0x67;
    for (int i = 0; i < 256; ++i) setDacRgb(i);
    recomputeWritePath();
    recomputeTiming();
}

// ---------------------------------------------------------------- timing

void Vga::recomputeTiming() {
    VgaTiming t;
    const std::uint8_t ov = crtc_[crtc::kOverflow];
    t.dotClockHz = ((misc_ >> 2) & 3) == 1 ? kClock28 : kClock25;
    if (seq_[seq::kClockingMode] & 0x08) t.dotClockHz /= 2;
    t.charDots = (seq_[seq::kClockingMode] & 0x01) ? 8 : 9;
    t.hTotalChars = crtc_[crtc::kHorizontalTotal] + 5;
    t.hDisplayChars = crtc_[crtc::kHorizontalDisplayEnd] + 1;
    t.vTotalLines = (crtc_[crtc::kVerticalTotal] | ((ov & 0x01) << 8) | ((ov & 0x20) << 4)) + 2;
    t.vDisplayLines = (crtc_[crtc::kVerticalDisplayEnd] | ((ov & 0x02) << 7) | ((ov & 0x40) << 3)) + 1;
    t.vRetraceStart = crtc_[crtc::kVerticalRetraceStart] | ((ov & 0x04) << 6) | ((ov & 0x80) << 2);
    {
        // The retrace ends on the first line whose low four bits match 11h bits 0-3.
        int endBits = crtc_[crtc::kVerticalRetraceEnd] & 0x0F;
        int len = (endBits - (t.vRetraceStart & 0x0F)) & 0x0F;
        if (len == 0) len = 16;
        t.vRetraceEnd = t.vRetraceStart + len;
    }
    t.vDisplayLines = std::min(t.vDisplayLines, t.vTotalLines);
    t.graphics = ac_[ac::kModeControl] & 0x01;
    t.color256 = t.graphics && (ac_[ac::kModeControl] & 0x40);
    const std::uint8_t msl = crtc_[crtc::kMaximumScanLine];
    if (t.graphics) {
        t.scanLinesPerRow = ((msl & 0x1F) + 1) * ((msl & 0x80) ? 2 : 1);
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
        const bool drawingCurrent = renderFrameK_ <= pos.k;  // else the next frame is being drawn
        const int line = pos.line < t.vTotalLines ? pos.line : 0;
        anchorTime_ = lineStart(pos.k);
        anchorLine_ = line;
        if (line < t.vRetraceStart % t.vTotalLines) {
            // This frame ends at the coming retrace: what was drawn of it stays;
            // lines it showed before an earlier frame end count as drawn.
            renderFrameK_ = -line;
            renderedLine_ = drawingCurrent ? std::min(renderedLine_, line)
                                           : std::min(line, std::min(t.vDisplayLines, t.vRetraceStart));
        } else {
            // Past the new retrace start: the next frame is drawn from its line 0.
            renderFrameK_ = t.vTotalLines - line;
            renderedLine_ = 0;
        }
    } else {
        anchorTime_ = now;
        anchorLine_ = 0;
        renderFrameK_ = 0;
        renderedLine_ = 0;
    }
    const bool sizeChanged = t.width != timing_.width || t.height != timing_.height;
    timing_ = t;
    publishDirectStores();
    if (sizeChanged) {
        rgb_.assign(std::size_t(t.width) * t.height * 3 + 1, 0);
        rowSeq_.assign(std::size_t(t.height), 0);
        rowsChanged_.assign(std::size_t(t.height), 1);
        haveHash_ = false;
        haveFrame_ = false;
    }
    globalSeq_ = ++changeSeq_;
    scheduleFrameEnd();
    updateNextRender();
}

Ticks Vga::lineStart(std::int64_t k) const {
    // Rounded up, so that the raster at this time is on line k itself.
    __int128 num = __int128(k) * timing_.dotsPerLine() * kSecond;
    __int128 q = num / timing_.dotClockHz;
    if (num % timing_.dotClockHz > 0) ++q;
    return anchorTime_ + Ticks(q);
}

Vga::RasterPos Vga::rasterAt(Ticks t) const {
    __int128 num = __int128(t - anchorTime_) * timing_.dotClockHz;
    __int128 den = __int128(timing_.dotsPerLine()) * kSecond;
    std::int64_t k = std::int64_t(num / den);
    if (num < 0 && num % den) --k;
    std::int64_t abs = anchorLine_ + k;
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
    if (frameEvent_) machine_.cancel(frameEvent_);
    frameEvent_ = 0;
    if (timing_.vRetraceStart >= timing_.vTotalLines) return;  // no retrace, no frame end
    frameEvent_ = machine_.schedule(lineStartFrom(timing_.vRetraceStart, true), [this] { onFrameEnd(); });
}

void Vga::onFrameEnd() {
    frameEvent_ = 0;
    if (rendering_) {
        renderDue();
        // Lines of the frame the raster never reached in time are drawn now.
        int last = std::min(timing_.vDisplayLines, timing_.vRetraceStart);
        while (renderedLine_ < last) renderLine(renderedLine_++);
        if (sink_) {
            Frame f;
            f.number = frames_;
            f.end = machine_.now();
            f.width = timing_.width;
            f.height = timing_.height;
            f.hz = timing_.refreshHz();
            f.rgb = rgb_.data();
            f.changed = frameChanged_ || !haveFrame_;
            haveFrame_ = true;
            if (hashing_ && (f.changed || !haveHash_)) {
                lastHash_ = fnv1a64(rgb_.data(), std::size_t(f.width) * f.height * 3);
                haveHash_ = true;
            } else if (f.changed) {
                haveHash_ = false;
            }
            f.hash = hashing_ ? lastHash_ : 0;
            f.rowsChanged = rowsChanged_.data();
            sink_(f);
        }
        frameChanged_ = false;
        std::fill(rowsChanged_.begin(), rowsChanged_.end(), 0);
        // Nothing changed while the frame was drawn: every row is current.
        if (changeSeq_ == frameStartSeq_) cleanSeq_ = changeSeq_;
    }
    ++frames_;
    ++blinkFrames_;
    if (!timing_.graphics && blinkFrames_ % 8 == 0) globalSeq_ = ++changeSeq_;  // cursor and blink phases
    // The start address takes effect when the vertical retrace begins.
    const std::uint16_t start =
        std::uint16_t((crtc_[crtc::kStartAddressHigh] << 8) | crtc_[crtc::kStartAddressLow]);
    if (start != startLatch_) {
        startLatch_ = start;
        globalSeq_ = ++changeSeq_;
    }
    RasterPos pos = rasterAt(machine_.now());
    renderFrameK_ = pos.k - pos.line + timing_.vTotalLines;
    renderedLine_ = 0;
    frameStartSeq_ = changeSeq_;
    updateNextRender();
    scheduleFrameEnd();
}

void Vga::setRendering(bool on) {
    rendering_ = on;
    globalSeq_ = ++changeSeq_;
    updateNextRender();
}

void Vga::updateNextRender() {
    int last = std::min(timing_.vDisplayLines, timing_.vRetraceStart);
    if (!rendering_ || renderedLine_ >= last) {
        nextRenderAt_ = kNever;
    } else {
        nextRenderAt_ = lineStart(renderFrameK_ + renderedLine_);
    }
}

void Vga::renderDue() {
    if (!rendering_) {
        nextRenderAt_ = kNever;
        return;
    }
    // Every line of the frame whose start the raster has passed.
    const int last = std::min(timing_.vDisplayLines, timing_.vRetraceStart);
    const RasterPos pos = rasterAt(machine_.now());
    const int reached = int(std::clamp<std::int64_t>(pos.k - renderFrameK_ + 1, 0, last));
    if (changeSeq_ == cleanSeq_) {
        renderedLine_ = std::max(renderedLine_, reached);  // nothing to draw again
    } else {
        while (renderedLine_ < reached) renderLine(renderedLine_++);
    }
    updateNextRender();
}

bool Vga::rowStale(int row, std::uint32_t addr, int shift) const {
    const std::uint64_t drawn = rowSeq_[row];
    if (globalSeq_ > drawn) return true;
    if (!timing_.graphics) return false;
    // One look per memory block the row fetches from, and one at its end.
    const int cells = timing_.hDisplayChars;
    const int step = std::max(1, (1 << kBlockShift) >> shift);
    for (int c = 0; c < cells; c += step)
        if (blockSeq_[(((addr + std::uint32_t(c)) << shift) & 0xFFFF) >> kBlockShift] > drawn) return true;
    return blockSeq_[(((addr + std::uint32_t(cells - 1)) << shift) & 0xFFFF) >> kBlockShift] > drawn;
}

// ---------------------------------------------------------------- scanout

void Vga::renderLine(int line) {
    const VgaTiming& t = timing_;
    if (line >= t.vDisplayLines) return;
    if (t.graphics && line % t.scanLinesPerRow) return;
    const int row = t.graphics ? line / t.scanLinesPerRow : line;
    if (row >= t.height) return;

    const std::uint8_t mode = crtc_[crtc::kModeControl];
    // Address counter: doubleword, byte or word steps.
    const int shift = (crtc_[crtc::kUnderlineLocation] & 0x40) ? 2 : ((mode & 0x40) ? 0 : 1);
    const std::uint32_t start = startLatch_;
    const std::uint32_t pitch = std::uint32_t(crtc_[crtc::kOffset]) * 2;
    const int charHeight = (crtc_[crtc::kMaximumScanLine] & 0x1F) + 1;
    const std::uint32_t addr =
        start + std::uint32_t(t.graphics ? row : line / charHeight) * pitch;
    if (!rowStale(row, addr, shift)) return;
    rowSeq_[row] = changeSeq_;
    frameChanged_ = true;
    rowsChanged_[std::size_t(row)] = 1;

    std::uint8_t* out = rgb_.data() + std::size_t(row) * t.width * 3;
    if (!displayRunning() || !acPaletteSource_) {
        // Sequencer in reset: no pixels; attribute controller being loaded: the
        // overscan colour.
        const std::uint32_t rgb = displayRunning() ? dacRgb(ac_[ac::kOverscanColor]) : 0;
        for (int x = 0; x < t.width; ++x, out += 3) std::memcpy(out, &rgb, 4);
        return;
    }
    if (t.graphics) {
        if (t.color256) {
            for (int c = 0; c < t.hDisplayChars; ++c) {
                std::uint32_t quad = vram_[((addr + c) << shift) & 0xFFFF];
                for (int p = 0; p < 4; ++p) {
                    std::uint32_t rgb = dacRgb(std::uint8_t(quad >> (8 * p)));
                    std::memcpy(out, &rgb, 4);
                    out += 3;
                }
            }
        } else {
            // 16 colours: one bit per plane per dot, through the attribute palette.
            for (int c = 0; c < t.hDisplayChars; ++c) {
                std::uint32_t quad = vram_[((addr + c) << shift) & 0xFFFF];
                for (int b = 7; b >= 8 - t.charDots && b >= 0; --b) {
                    int colour = 0;
                    for (int p = 0; p < 4; ++p) colour |= ((quad >> (8 * p + b)) & 1) << p;
                    colour &= ac_[ac::kColorPlaneEnable] & 0x0F;
                    std::uint32_t rgb = dacRgb(ac_[colour] & 0x3F);
                    std::memcpy(out, &rgb, 4);
                    out += 3;
                }
            }
        }
        return;
    }

    // Text: character in plane 0, attribute in plane 1, glyphs in plane 2.
    const int scan = line % charHeight;
    const std::uint32_t cursor =
        (std::uint32_t(crtc_[crtc::kCursorLocationHigh]) << 8) | crtc_[crtc::kCursorLocationLow];
    const bool cursorOn = !(crtc_[crtc::kCursorStart] & 0x20) && (blinkFrames_ / 8) % 2 == 0 &&
                          scan >= (crtc_[crtc::kCursorStart] & 0x1F) && scan <= (crtc_[crtc::kCursorEnd] & 0x1F);
    const bool blinkEnabled = ac_[ac::kModeControl] & 0x08;
    const bool blinkVisible = (blinkFrames_ / 16) % 2 == 0;
    const bool lineGraphics = ac_[ac::kModeControl] & 0x04;
    auto toDac = [&](int colour) {
        std::uint8_t pal = ac_[colour & 0x0F] & 0x3F;
        std::uint8_t sel = ac_[ac::kColorSelect];
        std::uint8_t index = (ac_[ac::kModeControl] & 0x80) ? std::uint8_t(((sel & 0x03) << 4) | (pal & 0x0F)) : pal;
        return dacRgb(std::uint8_t(index | ((sel & 0x0C) << 4)));
    };
    for (int c = 0; c < t.hDisplayChars; ++c) {
        std::uint32_t cell = addr + std::uint32_t(c);
        std::uint32_t quad = vram_[(cell << shift) & 0xFFFF];
        std::uint8_t ch = std::uint8_t(quad);
        std::uint8_t attr = std::uint8_t(quad >> 8);
        std::uint8_t glyph = planeByte(2, std::uint16_t(ch * 32 + scan));
        int fg = attr & 0x0F;
        int bg = (attr >> 4) & (blinkEnabled ? 0x07 : 0x0F);
        if (blinkEnabled && (attr & 0x80) && !blinkVisible) fg = bg;
        if (cursorOn && cell == cursor) glyph = 0xFF;
        std::uint32_t fgRgb = toDac(fg), bgRgb = toDac(bg);
        for (int b = 7; b >= 0; --b) {
            std::memcpy(out, (glyph >> b) & 1 ? &fgRgb : &bgRgb, 4);
            out += 3;
        }
        if (t.charDots == 9) {
            bool ninth = (cursorOn && cell == cursor) || (lineGraphics && ch >= 0xC0 && ch <= 0xDF && (glyph & 1));
            std::memcpy(out, ninth ? &fgRgb : &bgRgb, 4);
            out += 3;
        }
    }
}

void Vga::renderWhole() {
    bool was = rendering_;
    rendering_ = true;
    globalSeq_ = ++changeSeq_;
    int last = std::min(timing_.vDisplayLines, timing_.vRetraceStart);
    for (int line = 0; line < last; ++line) renderLine(line);
    rendering_ = was;
    updateNextRender();
}

// ---------------------------------------------------------------- CPU window

bool Vga::mapAddress(std::uint32_t linear, std::uint32_t& offset) const {
    offset = linear - windowBase_;
    if (offset >= windowSize_) return false;
    offset &= 0xFFFF;
    return true;
}

void Vga::recomputeWritePath() {
    fastWrite_ = (gc_[gc::kMode] & 3) == 0 && (gc_[gc::kDataRotate] == 0) && (gc_[gc::kEnableSetReset] & 0x0F) == 0 &&
                 gc_[gc::kBitMask] == 0xFF;
    switch ((gc_[gc::kMisc] >> 2) & 3) {
        case 0: windowBase_ = 0xA0000, windowSize_ = 0x20000; break;
        case 1: windowBase_ = 0xA0000, windowSize_ = 0x10000; break;
        case 2: windowBase_ = 0xB0000, windowSize_ = 0x8000; break;
        default: windowBase_ = 0xB8000, windowSize_ = 0x8000; break;
    }
    const std::uint8_t mm = seq_[seq::kMemoryMode];
    addressing_ = (mm & 0x08) ? Addressing::Chain4 : !(mm & 0x04) ? Addressing::OddEven : Addressing::Planar;
    mapMaskBits_ = expandPlanes(seq_[seq::kMapMask] & 0x0F);
    publishDirectStores();
}

// Plain stores may skip the call where a store is nothing but a byte into
// memory: a graphics mode, write mode 0 with nothing but the map mask in play,
// all four planes enabled, chain-4 or unchained, the window at A000h.
void Vga::publishDirectStores() {
    DirectStores d;
    if (timing_.graphics && fastWrite_ && (seq_[seq::kMapMask] & 0x0F) == 0x0F && windowBase_ == 0xA0000 &&
        addressing_ != Addressing::OddEven) {
        d.base = 0xA0000;
        d.size = 0x10000;
        d.chain4 = addressing_ == Addressing::Chain4;
        d.bytes = reinterpret_cast<std::uint8_t*>(vram_.data());
        d.blockSeq = blockSeq_.data();
        d.blockShift = kBlockShift;
        d.changeSeq = &changeSeq_;
        d.until = &nextRenderAt_;
    }
    machine_.setDirectStores(d);
}

std::uint8_t Vga::memRead(std::uint32_t linear) {
    std::uint32_t off;
    if (!mapAddress(linear, off)) return 0xFF;
    int plane;
    const std::uint8_t mm = seq_[seq::kMemoryMode];
    if (mm & 0x08) {
        plane = int(off & 3);
        off &= 0xFFFC;
    } else if (!(mm & 0x04)) {
        plane = int((off & 1) | (gc_[gc::kReadMapSelect] & 2));
        off &= 0xFFFE;
    } else {
        plane = gc_[gc::kReadMapSelect] & 3;
    }
    latch_ = vram_[off & 0xFFFF];
    if (gc_[gc::kMode] & 0x08) {  // read mode 1: colour compare
        std::uint8_t result = 0;
        const std::uint8_t care = gc_[gc::kColorDontCare], colour = gc_[gc::kColorCompare];
        for (int b = 0; b < 8; ++b) {
            bool match = true;
            for (int p = 0; p < 4; ++p) {
                if (!(care & (1 << p))) continue;
                if (((latch_ >> (8 * p + b)) & 1) != ((colour >> p) & 1u)) match = false;
            }
            if (match) result = std::uint8_t(result | (1 << b));
        }
        return result;
    }
    return std::uint8_t(latch_ >> (8 * plane));
}

bool Vga::memWrite(std::uint32_t linear, std::uint8_t value) {
    std::uint32_t off = linear - windowBase_;
    if (off >= windowSize_) return false;
    std::uint32_t planeMask = mapMaskBits_;
    if (addressing_ == Addressing::Chain4) {
        planeMask &= 0xFFu << (8 * (off & 3));
        off &= 0xFFFC;
    } else if (addressing_ == Addressing::OddEven) {
        planeMask &= (off & 1) ? 0xFF00FF00u : 0x00FF00FFu;
        off &= 0xFFFE;
    }
    off &= 0xFFFF;
    const std::uint32_t old = vram_[off];
    std::uint32_t data;
    if (fastWrite_) {
        data = broadcast(value);
    } else {
        std::uint32_t bitMask = broadcast(gc_[gc::kBitMask]);
        const std::uint32_t setReset = expandPlanes(gc_[gc::kSetReset]);
        const int writeMode = gc_[gc::kMode] & 3;
        switch (writeMode) {
            case 0: {
                data = broadcast(rotateRight(value, gc_[gc::kDataRotate] & 7));
                const std::uint32_t enable = expandPlanes(gc_[gc::kEnableSetReset]);
                data = (data & ~enable) | (setReset & enable);
                break;
            }
            case 1:  // the latches, as they are
                data = latch_;
                bitMask = 0xFFFFFFFFu;
                break;
            case 2:
                data = expandPlanes(value & 0x0F);
                break;
            default:
                bitMask &= broadcast(rotateRight(value, gc_[gc::kDataRotate] & 7));
                data = setReset;
                break;
        }
        if (writeMode != 1) {
            switch ((gc_[gc::kDataRotate] >> 3) & 3) {
                case 1: data &= latch_; break;
                case 2: data |= latch_; break;
                case 3: data ^= latch_; break;
                default: break;
            }
        }
        data = (data & bitMask) | (latch_ & ~bitMask);
    }
    const std::uint32_t next = (old & ~planeMask) | (data & planeMask);
    if (next == old) return false;
    if (machine_.now() >= nextRenderAt_) {
        storeAfterRendering(off, next);
        return true;
    }
    vram_[off] = next;
    memoryChanged(off);
    return true;
}

void Vga::storeAfterRendering(std::uint32_t off, std::uint32_t cell) {
    renderDue();  // the lines the raster has passed show the memory before the store
    vram_[off] = cell;
    memoryChanged(off);
}

void Vga::setPlaneByte(int plane, std::uint16_t offset, std::uint8_t v) {
    const int shift = 8 * (plane & 3);
    const std::uint32_t next = (vram_[offset] & ~(0xFFu << shift)) | (std::uint32_t(v) << shift);
    if (next == vram_[offset]) return;
    catchUp();
    vram_[offset] = next;
    memoryChanged(offset);
}

void Vga::fillPlane(int plane, std::uint8_t v) {
    changed();
    const int shift = 8 * (plane & 3);
    for (auto& cell : vram_) cell = (cell & ~(0xFFu << shift)) | (std::uint32_t(v) << shift);
}

// ---------------------------------------------------------------- ports

void Vga::setDacRgb(int i) {
    const auto& e = dac_[i];
    dacRgb_[i] = std::uint32_t(expand6to8(e[0])) | (std::uint32_t(expand6to8(e[1])) << 8) |
                 (std::uint32_t(expand6to8(e[2])) << 16);
}

std::uint8_t Vga::in8(std::uint16_t port) {
    const bool color = misc_ & 0x01;
    switch (port) {
        case port::kAttrAddressData:
            return std::uint8_t(acIndex_ | (acPaletteSource_ ? 0x20 : 0));
        case port::kAttrDataRead:
            return acReg(acIndex_);
        case port::kInputStatus0:
            return 0x10;
        case port::kSeqIndex: return seqIndex_;
        case port::kSeqData: return seq_[seqIndex_ & 7];
        case port::kDacMask: return dacMask_;
        case port::kDacState: return dacReadMode_ ? 0x03 : 0x00;
        case port::kDacWriteIndex: return dacWriteIndex_;
        case port::kDacData: {
            std::uint8_t v = dac_[dacReadIndex_][dacReadComponent_];
            if (++dacReadComponent_ == 3) {
                dacReadComponent_ = 0;
                ++dacReadIndex_;
            }
            return v;
        }
        case port::kFeatureControlRead: return 0;
        case port::kMiscOutputRead: return misc_;
        case port::kGcIndex: return gcIndex_;
        case port::kGcData: return gc_[gcIndex_ & 15];
        case port::kCrtcIndex:
        case port::kMonoCrtcIndex:
            return (port == port::kCrtcIndex) == color ? crtcIndex_ : 0xFF;
        case port::kCrtcData:
        case port::kMonoCrtcData:
            return (port == port::kCrtcData) == color ? crtcReg(crtcIndex_) : 0xFF;
        case port::kInputStatus1:
        case port::kMonoInputStatus1: {
            if ((port == port::kInputStatus1) != color) return 0xFF;
            acFlipFlopData_ = false;
            const Ticks now = machine_.now();
            RasterPos pos = rasterAt(now);
            std::uint8_t v = 0;
            if (inVerticalRetrace()) v |= 0x08;
            const Ticks intoLine = now - lineStart(pos.k);
            const Ticks displayTicks =
                Ticks(__int128(timing_.hDisplayChars) * timing_.charDots * kSecond / timing_.dotClockHz);
            if (pos.line >= timing_.vDisplayLines || intoLine >= displayTicks) v |= 0x01;
            return v;
        }
        default:
            return 0xFF;
    }
}

Ticks Vga::nextChange(std::uint16_t port, Ticks now) {
    if (port != port::kInputStatus1 && port != port::kMonoInputStatus1) return now;
    // A poll of input status 1 waits for bit 3; the display-enable bit 0 that
    // flickers with every line is read afresh but does not end the jump.
    if ((port == port::kInputStatus1) != bool(misc_ & 0x01)) return kNever;  // not decoded: always FFh
    if (timing_.vRetraceStart >= timing_.vTotalLines) return kNever;  // bit 3 stays 0
    return nextLineStart(inVerticalRetrace() ? timing_.vRetraceEnd : timing_.vRetraceStart);
}

void Vga::writeCrtc(int index, std::uint8_t value) {
    if (index >= crtc::kCount) return;
    if ((crtc_[crtc::kVerticalRetraceEnd] & 0x80) && index <= crtc::kOverflow) {
        // 00h-07h are write-protected, except the line-compare bit of 07h.
        if (index != crtc::kOverflow) return;
        value = std::uint8_t((crtc_[index] & ~0x10) | (value & 0x10));
    }
    if (crtc_[index] == value) return;
    changed();
    crtc_[index] = value;
    switch (index) {
        case crtc::kHorizontalTotal:
        case crtc::kHorizontalDisplayEnd:
        case crtc::kVerticalTotal:
        case crtc::kOverflow:
        case crtc::kMaximumScanLine:
        case crtc::kVerticalRetraceStart:
        case crtc::kVerticalRetraceEnd:
        case crtc::kVerticalDisplayEnd:
            recomputeTiming();
            break;
        default:
            break;
    }
}

void Vga::writeAc(int index, std::uint8_t value) {
    if (index >= ac::kCount) return;
    changed();
    ac_[index] = value;
    if (index == ac::kModeControl) recomputeTiming();
}

void Vga::out8(std::uint16_t port, std::uint8_t value) {
    const bool color = misc_ & 0x01;
    switch (port) {
        case port::kAttrAddressData:
            if (!acFlipFlopData_) {
                acIndex_ = value & 0x1F;
                if (acPaletteSource_ != bool(value & 0x20)) {
                    changed();
                    acPaletteSource_ = value & 0x20;
                }
            } else {
                writeAc(acIndex_, value);
            }
            acFlipFlopData_ = !acFlipFlopData_;
            return;
        case port::kMiscOutputWrite:
            changed();
            misc_ = value;
            recomputeTiming();
            return;
        case port::kSeqIndex: seqIndex_ = value; return;
        case port::kSeqData: {
            const int i = seqIndex_ & 7;
            if (seq_[i] == value) return;
            if (i != seq::kMapMask && i != seq::kMemoryMode) changed();  // these two: CPU side only
            seq_[i] = value;
            recomputeWritePath();
            if (i == seq::kClockingMode) recomputeTiming();
            return;
        }
        case port::kDacMask:
            changed();
            dacMask_ = value;
            return;
        case port::kDacReadIndex:
            dacReadIndex_ = value;
            dacReadComponent_ = 0;
            dacReadMode_ = true;
            return;
        case port::kDacWriteIndex:
            dacWriteIndex_ = value;
            dacWriteComponent_ = 0;
            dacReadMode_ = false;
            return;
        case port::kDacData:
            dacPending_[dacWriteComponent_] = value & 0x3F;
            if (++dacWriteComponent_ == 3) {
                changed();
                dacWriteComponent_ = 0;
                dac_[dacWriteIndex_] = dacPending_;
                setDacRgb(dacWriteIndex_);
                ++dacWriteIndex_;
            }
            return;
        case port::kGcIndex: gcIndex_ = value; return;
        case port::kGcData:  // the CPU side only: the picture does not change
            gc_[gcIndex_ & 15] = value;
            recomputeWritePath();
            return;
        case port::kCrtcIndex:
        case port::kMonoCrtcIndex:
            if ((port == port::kCrtcIndex) == color) crtcIndex_ = value;
            return;
        case port::kCrtcData:
        case port::kMonoCrtcData:
            if ((port == port::kCrtcData) == color) writeCrtc(crtcIndex_, value);
            return;
        default:
            return;  // feature control and the rest: nothing the picture depends on
    }
}

}  // namespace pc
