// Drawing: each line as the raster passes it, with the memory, registers and
// DAC in force then; frames handed out at each vertical retrace start.
#include "platform/vga/vga.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc {

namespace {

// Pixels along one row of the picture, left to right: each a four-byte
// store whose fourth byte the next pixel overwrites...
struct PixelOut {
    std::uint8_t* at;
    void put(std::uint32_t rgb) {
        std::memcpy(at, &rgb, 4);
        at += 3;
    }
};
// ...but for the row's last pixel, stored in three bytes: nothing outside the
// row changes.
struct RowEndOut {
    std::uint8_t* at;
    const std::uint8_t* last;
    void put(std::uint32_t rgb) {
        if (at < last) {
            std::memcpy(at, &rgb, 4);
        } else {
            std::memcpy(at, &rgb, 3);
        }
        at += 3;
    }
};

// Draws one row of `width` pixels cell by cell: `cell(c, out)` puts the
// pixels of cell c. Only the last cell looks for the row's end.
template <class Cell>
void drawRow(std::uint8_t* row, int width, int cells, Cell&& cell) {
    if (cells <= 0 || width <= 0) return;
    PixelOut out{row};
    for (int c = 0; c + 1 < cells; ++c) cell(c, out);
    RowEndOut end{out.at, row + std::size_t(width - 1) * 3};
    cell(cells - 1, end);
}

}  // namespace

void Vga::onFrameEnd() {
    raster_.frameEvent = 0;
    if (scan_.rendering) {
        renderDue();
        // Lines of the frame the raster never reached in time are drawn now.
        int last = timing_.drawnLines();
        while (scan_.renderedLine < last) renderLine(scan_.renderedLine++);
        if (scan_.sink) {
            Frame f;
            f.number = raster_.frames;
            f.end = machine_.now();
            f.width = timing_.width;
            f.height = timing_.height;
            f.hz = timing_.refreshHz();
            f.rgb = scan_.rgb.data();
            f.changed = scan_.frameChanged || !scan_.haveFrame;
            scan_.haveFrame = true;
            f.rowsChanged = scan_.rowsChanged.data();
            scan_.sink(f);
        }
        scan_.frameChanged = false;
        std::fill(scan_.rowsChanged.begin(), scan_.rowsChanged.end(), 0);
        // Nothing changed while the frame was drawn: every row is current.
        if (changes_.changeSeq == scan_.frameStartSeq) scan_.cleanSeq = changes_.changeSeq;
    }
    if (TraceSink* t = machine_.tracer()) [[unlikely]] t->frameEnd(raster_.frames);
    ++raster_.frames;
    ++scan_.blinkFrames;
    if (!timing_.graphics && scan_.blinkFrames % 8 == 0) changes_.globalSeq = ++changes_.changeSeq;  // cursor and blink phases
    // The start address takes effect when the vertical retrace begins.
    const std::uint16_t start =
        std::uint16_t((crtc_.reg[crtc::kStartAddressHigh] << 8) | crtc_.reg[crtc::kStartAddressLow]);
    if (start != scan_.startLatch) {
        scan_.startLatch = start;
        changes_.globalSeq = ++changes_.changeSeq;
    }
    RasterPos pos = rasterAt(machine_.now());
    scan_.renderFrameK = pos.k - pos.line + timing_.vTotalLines;
    scan_.renderedLine = 0;
    scan_.frameStartSeq = changes_.changeSeq;
    updateNextRender();
    scheduleFrameEnd();
    if (scan_.endWatch) scan_.endWatch(raster_.frames - 1, machine_.now());
}

void Vga::setRendering(bool on) {
    scan_.rendering = on;
    if (on) sizePicture();
    changes_.globalSeq = ++changes_.changeSeq;
    updateNextRender();
}

void Vga::updateNextRender() {
    int last = timing_.drawnLines();
    if (!scan_.rendering || scan_.renderedLine >= last) {
        scan_.nextRenderAt = kNever;
    } else {
        scan_.nextRenderAt = lineStart(scan_.renderFrameK + scan_.renderedLine);
    }
}

void Vga::renderDue() {
    if (!scan_.rendering) {
        scan_.nextRenderAt = kNever;
        return;
    }
    // Every line of the frame whose start the raster has passed.
    const int last = timing_.drawnLines();
    const RasterPos pos = rasterAt(machine_.now());
    const int reached = int(std::clamp<std::int64_t>(pos.k - scan_.renderFrameK + 1, 0, last));
    if (changes_.changeSeq == scan_.cleanSeq) {
        scan_.renderedLine = std::max(scan_.renderedLine, reached);  // nothing to draw again
    } else {
        while (scan_.renderedLine < reached) renderLine(scan_.renderedLine++);
    }
    updateNextRender();
}

bool Vga::rowStale(int row, std::uint32_t addr, int shift) const {
    const ChangeNumber drawn = scan_.rowSeq[row];
    if (changes_.globalSeq > drawn) return true;
    if (!timing_.graphics) return false;
    // The row's cells lie 1, 2 or 4 offsets apart, so it fetches from every
    // memory block between its first cell's and its last's.
    const int cells = timing_.hDisplayChars;
    const std::uint32_t first = (addr << shift) & 0xFFFF;
    const std::uint32_t last = first + (std::uint32_t(cells - 1) << shift);
    const ChangeNumber* const seq = changes_.blockSeq.data();
    if (last <= 0xFFFF) {
        std::uint32_t b = first >> vram::kBlockShift;
        const std::uint32_t end = (last >> vram::kBlockShift) + 1;
#if defined(__SSE2__)
        static_assert(sizeof(ChangeNumber) == 8);
        if (end - b >= 2) {
            // A number minus (drawn + 1) is negative unless the block changed
            // after the drawing (change numbers stay far below 2^63): four
            // blocks a step, their sign bits ANDed; the rest in pairs, the last
            // overlapping.
            const __m128i after = _mm_set1_epi64x(std::int64_t(drawn.n + 1));
            auto pair = [&](std::uint32_t at) {
                return _mm_sub_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(seq + at)), after);
            };
            auto anyAfter = [](__m128i d) { return _mm_movemask_pd(_mm_castsi128_pd(d)) != 3; };
            for (; b + 4 <= end; b += 4)
                if (anyAfter(_mm_and_si128(pair(b), pair(b + 2)))) return true;
            if (b == end) return false;
            const __m128i d = pair(end - 2);
            return anyAfter(end - b > 2 ? _mm_and_si128(d, pair(b)) : d);
        }
#endif
        for (; b < end; ++b)
            if (seq[b] > drawn) return true;
        return false;
    }
    // Wrapping past the end of the planes: block by block.
    const int step = std::max(1, (1 << vram::kBlockShift) >> shift);
    for (int c = 0; c < cells; c += step)
        if (seq[(((addr + std::uint32_t(c)) << shift) & 0xFFFF) >> vram::kBlockShift] > drawn) return true;
    return seq[(((addr + std::uint32_t(cells - 1)) << shift) & 0xFFFF) >> vram::kBlockShift] > drawn;
}

bool Vga::keepRowCells(int row, std::uint32_t addr, int shift) {
    const int cells = timing_.hDisplayChars;
    if (cells != scan_.cellsKept || scan_.kept.size() != std::size_t(timing_.height)) {
        scan_.cellsKept = cells;
        scan_.rowCells.assign(std::size_t(timing_.height) * std::size_t(std::max(cells, 0)), 0);
        scan_.kept.assign(std::size_t(timing_.height), 0);
    }
    if (cells <= 0) return false;
    std::uint32_t* const kept = scan_.rowCells.data() + std::size_t(row) * std::size_t(cells);
    const bool had = scan_.kept[std::size_t(row)];
    scan_.kept[std::size_t(row)] = 1;
    const std::uint32_t first = (addr << shift) & 0xFFFF;
    if (shift == 0 && first + std::uint32_t(cells) <= 0x10000u) {
        const std::uint32_t* const from = vram_.data() + first;
        const std::size_t bytes = std::size_t(cells) * 4;
        if (had && std::memcmp(kept, from, bytes) == 0) return true;
        std::memcpy(kept, from, bytes);
        return false;
    }
    bool same = had;
    int c = 0;
#if defined(__SSE2__)
    if (shift == 2 && first + (std::uint32_t(cells - 1) << 2) <= 0xFFFF) {
        // Chain-4: a cell every fourth doubleword, four cells a step.
        const std::uint32_t* const from = vram_.data() + first;
        __m128i diff = _mm_setzero_si128();
        for (; c + 4 <= cells; c += 4) {
            const __m128i* const at = reinterpret_cast<const __m128i*>(from + 4 * c);
            const __m128i ab = _mm_unpacklo_epi32(_mm_loadu_si128(at), _mm_loadu_si128(at + 1));
            const __m128i cd = _mm_unpacklo_epi32(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3));
            const __m128i v = _mm_unpacklo_epi64(ab, cd);
            __m128i* const to = reinterpret_cast<__m128i*>(kept + c);
            diff = _mm_or_si128(diff, _mm_xor_si128(_mm_loadu_si128(to), v));
            _mm_storeu_si128(to, v);
        }
        same = same && _mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) == 0xFFFF;
    }
#endif
    for (; c < cells; ++c) {
        const std::uint32_t cell = vram_[((addr + std::uint32_t(c)) << shift) & 0xFFFF];
        same = same && kept[c] == cell;
        kept[c] = cell;
    }
    return same;
}

void Vga::renderLine(int line) {
    const VgaTiming& t = timing_;
    if (line >= t.vDisplayLines) return;
    if (t.graphics && line % t.scanLinesPerRow) return;
    const int row = t.graphics ? line / t.scanLinesPerRow : line;
    if (row >= t.height) return;

    const std::uint8_t mode = crtc_.reg[crtc::kModeControl];
    // Address counter: doubleword, byte or word steps.
    const int shift = (crtc_.reg[crtc::kUnderlineLocation] & crtc::kDoublewordMode) ? 2 : ((mode & crtc::kByteMode) ? 0 : 1);
    const std::uint32_t start = scan_.startLatch;
    const std::uint32_t pitch = std::uint32_t(crtc_.reg[crtc::kOffset]) * 2;
    const int charHeight = (crtc_.reg[crtc::kMaximumScanLine] & crtc::kMaxScanLineMask) + 1;
    const std::uint32_t addr =
        start + std::uint32_t(t.graphics ? row : line / charHeight) * pitch;
    if (!rowStale(row, addr, shift)) return;
    // Only memory changed since the row was drawn: its blocks may be shared
    // with rows that changed while its own cells stayed as they were.
    const bool memoryOnly = t.graphics && changes_.globalSeq <= scan_.rowSeq[row];
    scan_.rowSeq[row] = changes_.changeSeq;
    if (t.graphics && keepRowCells(row, addr, shift) && memoryOnly) return;

    // A row drawn again to the same pixels (its memory block shared with a
    // row that changed, a palette entry it does not show) is no change.
    std::uint8_t* const out = scan_.rgb.data() + std::size_t(row) * t.width * 3;
    bool differs;
    if (t.color256 && displayRunning() && ac_.paletteSource) {
        // Four pixels a cell, the planes' bytes in turn, from the cells just kept.
        if (scan_.paletteSeq != changes_.globalSeq) {
            scan_.paint256.setPalette(dac_.rgb.data(), dac_.mask);
            scan_.paletteSeq = changes_.globalSeq;
        }
        const std::size_t cells = std::size_t(std::max(t.hDisplayChars, 0));
        differs = scan_.paint256.paint(reinterpret_cast<const std::uint8_t*>(scan_.rowCells.data() + std::size_t(row) * cells),
                                       t.width, out);
    } else {
        const std::size_t bytes = std::size_t(t.width) * 3;
        scan_.rowDrawn.resize(bytes);
        paintRow(line, addr, shift, charHeight, scan_.rowDrawn.data());
        differs = std::memcmp(scan_.rowDrawn.data(), out, bytes) != 0;
        if (differs) std::memcpy(out, scan_.rowDrawn.data(), bytes);
    }
    if (differs) {
        scan_.frameChanged = true;
        scan_.rowsChanged[std::size_t(row)] = 1;
    }
}

void Vga::paintRow(int line, std::uint32_t addr, int shift, int charHeight, std::uint8_t* out) {
    const VgaTiming& t = timing_;
    // Locals, which the pixel stores cannot alias.
    const std::uint32_t* const dac = dac_.rgb.data();
    const std::uint8_t mask = dac_.mask;
    const std::uint32_t* const vram = vram_.data();
    if (!displayRunning() || !ac_.paletteSource) {
        // Sequencer in reset: no pixels; attribute controller being loaded: the
        // overscan colour.
        const std::uint32_t rgb = displayRunning() ? dacRgb(ac_.reg[ac::kOverscanColor]) : 0;
        drawRow(out, t.width, t.width, [rgb](int, auto& px) { px.put(rgb); });
        return;
    }
    if (t.graphics) {
        // 16 colours (256 colours are painted by renderLine): one bit per
        // plane per dot, through the attribute palette.
        drawRow(out, t.width, t.hDisplayChars, [&](int c, auto& px) {
            const std::uint32_t quad = vram[((addr + c) << shift) & 0xFFFF];
            for (int b = 7; b >= 8 - t.charDots && b >= 0; --b) {
                int colour = 0;
                for (int p = 0; p < 4; ++p) colour |= ((quad >> (8 * p + b)) & 1) << p;
                colour &= ac_.reg[ac::kColorPlaneEnable] & ac::kPlaneEnableMask;
                px.put(dac[(ac_.reg[colour] & ac::kPaletteMask) & mask]);
            }
        });
        return;
    }

    // Text: character in plane 0, attribute in plane 1, glyphs in plane 2.
    const int scan = line % charHeight;
    const std::uint32_t cursor =
        (std::uint32_t(crtc_.reg[crtc::kCursorLocationHigh]) << 8) | crtc_.reg[crtc::kCursorLocationLow];
    const bool cursorOn = !(crtc_.reg[crtc::kCursorStart] & crtc::kCursorDisable) && (scan_.blinkFrames / 8) % 2 == 0 &&
                          scan >= (crtc_.reg[crtc::kCursorStart] & crtc::kCursorScanLineMask) &&
                          scan <= (crtc_.reg[crtc::kCursorEnd] & crtc::kCursorScanLineMask);
    const bool blinkEnabled = ac_.reg[ac::kModeControl] & ac::kBlink;
    const bool blinkVisible = (scan_.blinkFrames / 16) % 2 == 0;
    const bool lineGraphics = ac_.reg[ac::kModeControl] & ac::kLineGraphics;
    auto toDac = [&](int colour) {
        std::uint8_t pal = ac_.reg[colour & 0x0F] & ac::kPaletteMask;
        std::uint8_t sel = ac_.reg[ac::kColorSelect];
        std::uint8_t index = (ac_.reg[ac::kModeControl] & ac::kPalette54Select)
                                  ? std::uint8_t(((sel & ac::kColor54Mask) << 4) | (pal & 0x0F))
                                  : pal;
        return dac[std::uint8_t(index | ((sel & ac::kColor76Mask) << 4)) & mask];
    };
    drawRow(out, t.width, t.hDisplayChars, [&](int c, auto& px) {
        std::uint32_t cell = addr + std::uint32_t(c);
        std::uint32_t quad = vram[(cell << shift) & 0xFFFF];
        std::uint8_t ch = std::uint8_t(quad);
        std::uint8_t attr = std::uint8_t(quad >> 8);
        std::uint8_t glyph = planeByte(2, std::uint16_t(ch * 32 + scan));
        int fg = attr & 0x0F;
        int bg = (attr >> 4) & (blinkEnabled ? 0x07 : 0x0F);
        if (blinkEnabled && (attr & 0x80) && !blinkVisible) fg = bg;
        if (cursorOn && cell == cursor) glyph = 0xFF;
        std::uint32_t fgRgb = toDac(fg), bgRgb = toDac(bg);
        for (int b = 7; b >= 0; --b) px.put((glyph >> b) & 1 ? fgRgb : bgRgb);
        if (t.charDots == 9) {
            bool ninth = (cursorOn && cell == cursor) || (lineGraphics && ch >= 0xC0 && ch <= 0xDF && (glyph & 1));
            px.put(ninth ? fgRgb : bgRgb);
        }
    });
}

void Vga::renderWhole() {
    sizePicture();
    bool was = scan_.rendering;
    scan_.rendering = true;
    changes_.globalSeq = ++changes_.changeSeq;
    int last = timing_.drawnLines();
    for (int line = 0; line < last; ++line) renderLine(line);
    scan_.rendering = was;
    updateNextRender();
}

}  // namespace pc
