/*
 * Scales a frame in two steps per output row: scaledRow stretches a frame row to the output width,
 * then scale mixes two such rows or copies one. makeTaps works out, for each output column and
 * row, the two source pixels and the weight of the second; these tables last until a size changes.
 * The packed frame also stays between calls, so a changed row can be mixed with an unchanged
 * neighbour.
 */
#include "platform/host/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host {

namespace {


// Byte by byte on unaliased rows, so the compiler vectorises it: each channel
// is (a * (256 - w) + b * w) / 256, in 16 bits.
void blendRow(std::uint32_t* __restrict out, const std::uint32_t* __restrict a, const std::uint32_t* __restrict b,
              std::uint32_t w, int n) {
    auto* __restrict o = reinterpret_cast<std::uint8_t*>(out);
    const auto* __restrict pa = reinterpret_cast<const std::uint8_t*>(a);
    const auto* __restrict pb = reinterpret_cast<const std::uint8_t*>(b);
    // The weights add up to 256, so the sum is at most 255 * 256 = 65280 and fits 16 bits.
    const std::uint16_t iw = std::uint16_t(256 - w), ww = std::uint16_t(w);
    for (int i = 0; i < 4 * n; ++i) o[i] = std::uint8_t((std::uint16_t(pa[i] * iw) + std::uint16_t(pb[i] * ww)) >> 8);
}

// The same with a weight for every byte.
void blendBytes(std::uint8_t* __restrict o, const std::uint8_t* __restrict pa, const std::uint8_t* __restrict pb,
                const std::uint16_t* __restrict w, int n) {
    for (int i = 0; i < n; ++i)
        o[i] = std::uint8_t((std::uint16_t(pa[i] * std::uint16_t(256 - w[i])) + std::uint16_t(pb[i] * w[i])) >> 8);
}

}  // namespace

// Output pixel i samples the enlarged image (source * factor) at its centre; the
// enlarged image is source pixels repeated `factor` times, so only the output
// pixels that straddle two source pixels get a blend.
void Scaler::makeTaps(std::vector<Tap>& taps, int source, int factor, int out) {
    taps.resize(std::size_t(out));
    const double big = double(source) * factor;
    for (int i = 0; i < out; ++i) {
        // With source 2, factor 2 and out 5, i = 2 gives u = 1.5: enlarged pixels 1 and 2, so
        // source pixels 0 and 1 with w = 128.
        double u = (i + 0.5) * big / out - 0.5;
        u = std::clamp(u, 0.0, big - 1.0);
        const int u0 = int(std::floor(u));
        const int u1 = std::min(u0 + 1, int(big) - 1);
        const double f = u - u0;
        taps[std::size_t(i)] = {u0 / factor, u1 / factor, std::uint32_t(std::lround(f * 256))};
        // Both taps fall in one source pixel; weight 0 lets scale copy the row.
        if (taps[std::size_t(i)].a == taps[std::size_t(i)].b) taps[std::size_t(i)].w = 0;
    }
}

// Two cached rows, by parity: the two rows a blend needs are neighbours.
const std::uint32_t* Scaler::scaledRow(int row) {
    const int slot = row & 1;
    std::vector<std::uint32_t>& dst = rows_[slot];
    if (rowOf_[slot] == row) return dst.data();
    dst.resize(std::size_t(ow_));
    gatherA_.resize(std::size_t(ow_));
    gatherB_.resize(std::size_t(ow_));
    const std::uint32_t* src = native_.data() + std::size_t(row) * fw_;
    for (int x = 0; x < ow_; ++x) {
        gatherA_[std::size_t(x)] = src[xTaps_[std::size_t(x)].a];
        gatherB_[std::size_t(x)] = src[xTaps_[std::size_t(x)].b];
    }
    blendBytes(reinterpret_cast<std::uint8_t*>(dst.data()), reinterpret_cast<const std::uint8_t*>(gatherA_.data()),
               reinterpret_cast<const std::uint8_t*>(gatherB_.data()), xWeights_.data(), 4 * ow_);
    rowOf_[slot] = row;
    return dst.data();
}

Scaler::Span Scaler::scale(const std::uint8_t* rgb, int fw, int fh, std::uint32_t* out, int pitch, int ow, int oh,
                           const std::uint8_t* rowsChanged) {
    if (fw <= 0 || fh <= 0 || ow <= 0 || oh <= 0) return {};
    if (fw != fw_ || fh != fh_ || ow != ow_ || oh != oh_) {
        fw_ = fw;
        fh_ = fh;
        ow_ = ow;
        oh_ = oh;
        const Prescale k = prescale(fw, fh, Rect{0, 0, ow, oh});
        makeTaps(xTaps_, fw, k.x, ow);
        makeTaps(yTaps_, fh, k.y, oh);
        xWeights_.resize(std::size_t(ow) * 4);
        for (int x = 0; x < ow; ++x)
            for (int c = 0; c < 4; ++c) xWeights_[std::size_t(x) * 4 + c] = std::uint16_t(xTaps_[std::size_t(x)].w);
        // Neither native_ nor out holds usable rows at the new sizes.
        rowsChanged = nullptr;  // a new geometry: every row
    }
    native_.resize(std::size_t(fw) * fh);
    for (int r = 0; r < fh; ++r) {
        if (rowsChanged && !rowsChanged[r]) continue;
        const std::uint8_t* s = rgb + std::size_t(r) * fw * 3;
        std::uint32_t* d = native_.data() + std::size_t(r) * fw;
        for (int x = 0; x < fw; ++x)
            d[x] = (std::uint32_t(s[3 * x]) << 16) | (std::uint32_t(s[3 * x + 1]) << 8) | s[3 * x + 2];
    }
    // The stretched rows came from the previous frame's pixels, so they can't be reused even at
    // the same sizes.
    rowOf_[0] = rowOf_[1] = -1;
    Span span{oh, 0};
    for (int y = 0; y < oh; ++y) {
        const Tap& t = yTaps_[std::size_t(y)];
        // A change in either source row redraws the output row, as both may feed the blend.
        if (rowsChanged && !rowsChanged[t.a] && !rowsChanged[t.b]) continue;
        // The span runs from the first to the last row drawn and may include skipped rows between
        // them.
        span.first = std::min(span.first, y);
        span.end = y + 1;
        auto* dst = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(out) + std::size_t(y) * pitch);
        const std::uint32_t* a = scaledRow(t.a);
        if (t.w == 0) {
            std::memcpy(dst, a, std::size_t(ow) * 4);
            continue;
        }
        // Here t.b is t.a + 1, so it fills the other slot and the row at a stays intact.
        blendRow(dst, a, scaledRow(t.b), t.w, ow);
    }
    // Nothing was drawn, so first goes back from oh to 0.
    if (span.end == 0) span.first = 0;
    return span;
}

}  // namespace host
