#include "platform/host/view/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#define DEMO_SCALER_X86 1
#include "platform/cpu_features.h"
#endif

namespace host {

namespace {

// Every path mixes two bytes the same way: (a * (256 - w) + b * w) / 256,
// rounded down. The vector paths compute it as (a * 256 + (b - a) * w) / 256 in
// 16-bit lanes: the sum wraps on the way, but it ends in 0..65280, so it is
// exact.
inline std::uint8_t mix(unsigned a, unsigned b, unsigned w) { return std::uint8_t((a * (256 - w) + b * w) >> 8); }

// One row across: output pixel x mixes pixels first[x] and first[x] + 1 of
// `row` with the weights w[4x..4x+3] (a weight per byte; the AVX2 path's
// whole blocks hold them in another order, see setGeometry). `near` says, per
// block of the path's width, where its taps lie: 1 when all are among the
// block's width of pixels from its first, 2 when the first taps are
// consecutive.
using AcrossFn = void (*)(std::uint32_t* out, const std::uint32_t* row, const std::int32_t* first,
                          const std::uint16_t* w, const std::uint8_t* near, int n);
// Two rows down from the same a and b at weights w0 and w1.
using Down2Fn = void (*)(std::uint32_t* out0, std::uint32_t* out1, const std::uint32_t* a, const std::uint32_t* b,
                         std::uint32_t w0, std::uint32_t w1, int n);
// One row down: out = mix(a, b, w), n pixels; a weight of 0 copies a.
using DownFn = void (*)(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w, int n);

// One frame row of n pixels from RGB24 to XRGB8888.
using XrgbFn = void (*)(std::uint32_t* out, const std::uint8_t* rgb, int n);

void xrgbPixels(std::uint32_t* out, const std::uint8_t* rgb, int from, int n) {
    for (int x = from; x < n; ++x)
        out[x] = (std::uint32_t(rgb[3 * x]) << 16) | (std::uint32_t(rgb[3 * x + 1]) << 8) | rgb[3 * x + 2];
}

void xrgbPortable(std::uint32_t* out, const std::uint8_t* rgb, int n) { xrgbPixels(out, rgb, 0, n); }

void acrossPixels(std::uint32_t* out, const std::uint32_t* row, const std::int32_t* first, const std::uint16_t* w,
                  int from, int n) {
    auto* o = reinterpret_cast<std::uint8_t*>(out);
    for (int x = from; x < n; ++x) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(row + first[x]);
        for (int c = 0; c < 4; ++c) o[4 * x + c] = mix(p[c], p[4 + c], w[4 * x + c]);
    }
}

// Pixels from..to-1 of a row down.
void downPixels(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w, int from,
                int to) {
    auto* __restrict o = reinterpret_cast<std::uint8_t*>(out);
    const auto* __restrict pa = reinterpret_cast<const std::uint8_t*>(a);
    const auto* __restrict pb = reinterpret_cast<const std::uint8_t*>(b);
    for (int i = 4 * from; i < 4 * to; ++i) o[i] = mix(pa[i], pb[i], w);
}

void acrossPortable(std::uint32_t* out, const std::uint32_t* row, const std::int32_t* first, const std::uint16_t* w,
                    const std::uint8_t*, int n) {
    acrossPixels(out, row, first, w, 0, n);
}

void downPortable(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w, int n) {
    if (w == 0) {
        std::memcpy(out, a, std::size_t(n) * 4);
    } else {
        downPixels(out, a, b, w, 0, n);
    }
}

void down2Portable(std::uint32_t* out0, std::uint32_t* out1, const std::uint32_t* a, const std::uint32_t* b,
                   std::uint32_t w0, std::uint32_t w1, int n) {
    downPortable(out0, a, b, w0, n);
    downPortable(out1, a, b, w1, n);
}

#ifdef DEMO_SCALER_X86

// 16 bytes of a and b unpacked to 16-bit lanes, a * 256 and b - a, ready to
// be mixed at any weight.
struct Pair16 {
    __m128i alo, ahi, dlo, dhi;
};
inline Pair16 pair16(__m128i a, __m128i b) {
    const __m128i z = _mm_setzero_si128();
    const __m128i alo = _mm_unpacklo_epi8(a, z), ahi = _mm_unpackhi_epi8(a, z);
    return {_mm_slli_epi16(alo, 8), _mm_slli_epi16(ahi, 8), _mm_sub_epi16(_mm_unpacklo_epi8(b, z), alo),
            _mm_sub_epi16(_mm_unpackhi_epi8(b, z), ahi)};
}
// The 16 bytes mixed; wlo and whi are the weights of bytes 0-7 and 8-15.
inline __m128i mix16(const Pair16& p, __m128i wlo, __m128i whi) {
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(p.alo, _mm_mullo_epi16(p.dlo, wlo)), 8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(p.ahi, _mm_mullo_epi16(p.dhi, whi)), 8);
    return _mm_packus_epi16(lo, hi);
}
inline __m128i mix16(__m128i a, __m128i b, __m128i wlo, __m128i whi) { return mix16(pair16(a, b), wlo, whi); }

inline __m128i load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// mix(a, b, 128), the mean rounded down: the byte average rounds up where a + b is odd.
inline __m128i half16(__m128i a, __m128i b) {
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// A row down's 16 bytes from a and b.
inline __m128i down16(__m128i a, __m128i b, std::uint32_t w, __m128i wv) {
    if (w == 0) return a;
    if (w == 128) return half16(a, b);
    return mix16(a, b, wv, wv);
}

void acrossSse2(std::uint32_t* out, const std::uint32_t* row, const std::int32_t* first, const std::uint16_t* w,
                const std::uint8_t* near, int n) {
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        const std::int32_t* f = first + x;
        __m128i a, b;
        if (near[x / 4] == 2) {
            a = load16(row + f[0]);
            b = load16(row + f[0] + 1);
        } else {
            a = _mm_setr_epi32(int(row[f[0]]), int(row[f[1]]), int(row[f[2]]), int(row[f[3]]));
            b = _mm_setr_epi32(int(row[f[0] + 1]), int(row[f[1] + 1]), int(row[f[2] + 1]), int(row[f[3] + 1]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), mix16(a, b, load16(w + 4 * x), load16(w + 4 * x + 8)));
    }
    acrossPixels(out, row, first, w, x, n);
}

// Rows down go to the window's surface, which the display reads and we do
// not: whole aligned vectors are stored past the cache (a fence at the end of
// the frame), unless the rows are read next (Stream false). A weight of 0 copies.
template <bool Stream>
inline void store16(void* p, __m128i v) {
    if constexpr (Stream) {
        _mm_stream_si128(static_cast<__m128i*>(p), v);
    } else {
        _mm_store_si128(static_cast<__m128i*>(p), v);
    }
}

template <bool Stream>
void downSse2(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w, int n) {
    int x = 0;
    while (x < n && (reinterpret_cast<std::uintptr_t>(out + x) & 15)) ++x;
    downPixels(out, a, b, w, 0, x);
    const __m128i wv = _mm_set1_epi16(std::int16_t(w));
    for (; x + 4 <= n; x += 4) {
        store16<Stream>(out + x, down16(load16(a + x), load16(b + x), w, wv));
    }
    downPixels(out, a, b, w, x, n);
}

bool sameAlignment(const void* p, const void* q, std::uintptr_t bytes) {
    return ((reinterpret_cast<std::uintptr_t>(p) ^ reinterpret_cast<std::uintptr_t>(q)) & (bytes - 1)) == 0;
}

// Two rows down from the same two rows at two weights (neither 0 nor 128):
// the rows are loaded and unpacked once.
template <bool Stream>
void down2Sse2(std::uint32_t* out0, std::uint32_t* out1, const std::uint32_t* a, const std::uint32_t* b,
               std::uint32_t w0, std::uint32_t w1, int n) {
    if (!sameAlignment(out0, out1, 16)) {
        downSse2<Stream>(out0, a, b, w0, n);
        downSse2<Stream>(out1, a, b, w1, n);
        return;
    }
    int x = 0;
    while (x < n && (reinterpret_cast<std::uintptr_t>(out0 + x) & 15)) ++x;
    downPixels(out0, a, b, w0, 0, x);
    downPixels(out1, a, b, w1, 0, x);
    const __m128i v0 = _mm_set1_epi16(std::int16_t(w0)), v1 = _mm_set1_epi16(std::int16_t(w1));
    for (; x + 4 <= n; x += 4) {
        const Pair16 p = pair16(load16(a + x), load16(b + x));
        store16<Stream>(out0 + x, mix16(p, v0, v0));
        store16<Stream>(out1 + x, mix16(p, v1, v1));
    }
    downPixels(out0, a, b, w0, x, n);
    downPixels(out1, a, b, w1, x, n);
}

#define DEMO_AVX2 __attribute__((target("avx2")))

// The same, 32 bytes: the lanes of 16 bytes each unpack on their own, so wlo
// holds the weights of bytes 0-7 and 16-23, whi those of 8-15 and 24-31.
struct Pair32 {
    __m256i alo, ahi, dlo, dhi;
};
DEMO_AVX2 inline Pair32 pair32(__m256i a, __m256i b) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i alo = _mm256_unpacklo_epi8(a, z), ahi = _mm256_unpackhi_epi8(a, z);
    return {_mm256_slli_epi16(alo, 8), _mm256_slli_epi16(ahi, 8), _mm256_sub_epi16(_mm256_unpacklo_epi8(b, z), alo),
            _mm256_sub_epi16(_mm256_unpackhi_epi8(b, z), ahi)};
}
DEMO_AVX2 inline __m256i mix32(const Pair32& p, __m256i wlo, __m256i whi) {
    const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(p.alo, _mm256_mullo_epi16(p.dlo, wlo)), 8);
    const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(p.ahi, _mm256_mullo_epi16(p.dhi, whi)), 8);
    return _mm256_packus_epi16(lo, hi);
}
DEMO_AVX2 inline __m256i mix32(__m256i a, __m256i b, __m256i wlo, __m256i whi) {
    return mix32(pair32(a, b), wlo, whi);
}

DEMO_AVX2 inline __m256i load32(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

DEMO_AVX2 inline __m256i half32(__m256i a, __m256i b) {
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

DEMO_AVX2 inline __m256i down32(__m256i a, __m256i b, std::uint32_t w, __m256i wv) {
    if (w == 0) return a;
    if (w == 128) return half32(a, b);
    return mix32(a, b, wv, wv);
}

// Four pixels of RGB24 (12 of the 16 bytes loaded) to XRGB8888 by one byte shuffle.
DEMO_AVX2 void xrgbAvx2(std::uint32_t* out, const std::uint8_t* rgb, int n) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    int x = 0;
    for (; x + 6 <= n; x += 4)  // the load reads 4 bytes past the 4 pixels: 2 more pixels must follow
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_shuffle_epi8(load16(rgb + 3 * x), order));
    xrgbPixels(out, rgb, x, n);
}

DEMO_AVX2 void acrossAvx2(std::uint32_t* out, const std::uint32_t* row, const std::int32_t* first,
                          const std::uint16_t* w, const std::uint8_t* near, int n) {
    const auto* base = reinterpret_cast<const int*>(row);
    const __m256i one = _mm256_set1_epi32(1);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i f = load32(first + x);
        __m256i a, b;
        if (near[x / 8] == 2) {
            a = load32(row + first[x]);
            b = load32(row + first[x] + 1);
        } else if (near[x / 8] == 1) {
            // Both taps of all 8 pixels among the 8 pixels from the first.
            const __m256i p = load32(row + first[x]);
            const __m256i i = _mm256_sub_epi32(f, _mm256_set1_epi32(first[x]));
            a = _mm256_permutevar8x32_epi32(p, i);
            b = _mm256_permutevar8x32_epi32(p, _mm256_add_epi32(i, one));
        } else {
            a = _mm256_i32gather_epi32(base, f, 4);
            b = _mm256_i32gather_epi32(base + 1, f, 4);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), mix32(a, b, load32(w + 4 * x), load32(w + 4 * x + 16)));
    }
    acrossPixels(out, row, first, w, x, n);
}

// A row across where every output pixel is one frame pixel (whole factors
// across): the taps' pixels, unmixed.
DEMO_AVX2 void copyAcrossAvx2(std::uint32_t* out, const std::uint32_t* row, const std::int32_t* first,
                              const std::uint16_t* w, const std::uint8_t* near, int n) {
    const auto* base = reinterpret_cast<const int*>(row);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i f = load32(first + x);
        __m256i a;
        if (near[x / 8] == 2) {
            a = load32(row + first[x]);
        } else if (near[x / 8] == 1) {
            a = _mm256_permutevar8x32_epi32(load32(row + first[x]), _mm256_sub_epi32(f, _mm256_set1_epi32(first[x])));
        } else {
            a = _mm256_i32gather_epi32(base, f, 4);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), a);
    }
    acrossPixels(out, row, first, w, x, n);
}

template <bool Stream>
DEMO_AVX2 inline void store32(void* p, __m256i v) {
    if constexpr (Stream) {
        _mm256_stream_si256(static_cast<__m256i*>(p), v);
    } else {
        _mm256_store_si256(static_cast<__m256i*>(p), v);
    }
}

template <bool Stream>
DEMO_AVX2 void downAvx2(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w,
                        int n) {
    int x = 0;
    while (x < n && (reinterpret_cast<std::uintptr_t>(out + x) & 31)) ++x;
    downPixels(out, a, b, w, 0, x);
    const __m256i wv = _mm256_set1_epi16(std::int16_t(w));
    for (; x + 8 <= n; x += 8) {
        store32<Stream>(out + x, down32(load32(a + x), load32(b + x), w, wv));
    }
    downPixels(out, a, b, w, x, n);
}

template <bool Stream>
DEMO_AVX2 void down2Avx2(std::uint32_t* out0, std::uint32_t* out1, const std::uint32_t* a, const std::uint32_t* b,
                         std::uint32_t w0, std::uint32_t w1, int n) {
    if (!sameAlignment(out0, out1, 32)) {
        downAvx2<Stream>(out0, a, b, w0, n);
        downAvx2<Stream>(out1, a, b, w1, n);
        return;
    }
    int x = 0;
    while (x < n && (reinterpret_cast<std::uintptr_t>(out0 + x) & 31)) ++x;
    downPixels(out0, a, b, w0, 0, x);
    downPixels(out1, a, b, w1, 0, x);
    const __m256i v0 = _mm256_set1_epi16(std::int16_t(w0)), v1 = _mm256_set1_epi16(std::int16_t(w1));
    for (; x + 8 <= n; x += 8) {
        const Pair32 p = pair32(load32(a + x), load32(b + x));
        store32<Stream>(out0 + x, mix32(p, v0, v0));
        store32<Stream>(out1 + x, mix32(p, v1, v1));
    }
    downPixels(out0, a, b, w0, x, n);
    downPixels(out1, a, b, w1, x, n);
}

#endif  // DEMO_SCALER_X86

struct Kernels {
    XrgbFn xrgb;
    AcrossFn across;
    AcrossFn copyAcross;  // when every weight across is 0
    DownFn down;
    Down2Fn down2;
    int block;  // pixels per step across
};

// `stream`: rows down stored past the cache.
Kernels kernels(Scaler::Path path, bool stream = true) {
#ifdef DEMO_SCALER_X86
    if (path == Scaler::Path::Avx2)
        return stream ? Kernels{xrgbAvx2, acrossAvx2, copyAcrossAvx2, downAvx2<true>, down2Avx2<true>, 8}
                      : Kernels{xrgbAvx2, acrossAvx2, copyAcrossAvx2, downAvx2<false>, down2Avx2<false>, 8};
    if (path == Scaler::Path::Sse2)
        return stream ? Kernels{xrgbPortable, acrossSse2, acrossSse2, downSse2<true>, down2Sse2<true>, 4}
                      : Kernels{xrgbPortable, acrossSse2, acrossSse2, downSse2<false>, down2Sse2<false>, 4};
#endif
    (void)path;
    (void)stream;
    return {xrgbPortable, acrossPortable, acrossPortable, downPortable, down2Portable, 1};
}

}  // namespace

bool Scaler::available(Path path) {
    switch (path) {
        case Path::Portable:
            return true;
#ifdef DEMO_SCALER_X86
        case Path::Sse2:
            return true;
        case Path::Avx2:
            return pc::cpu::avx2();
#endif
        default:
            return false;
    }
}

Scaler::Path Scaler::best() {
    if (available(Path::Avx2)) return Path::Avx2;
    if (available(Path::Sse2)) return Path::Sse2;
    return Path::Portable;
}

// Output pixel i samples the enlarged image (source * factor) at its centre; the
// enlarged image is source pixels repeated `factor` times, so only the output
// pixels that straddle two source pixels get a blend.
void Scaler::makeTaps(std::vector<Tap>& taps, int source, int factor, int out) {
    taps.resize(std::size_t(out));
    const double big = double(source) * factor;
    for (int i = 0; i < out; ++i) {
        double u = (i + 0.5) * big / out - 0.5;
        u = std::clamp(u, 0.0, big - 1.0);
        const int u0 = int(std::floor(u));
        const int u1 = std::min(u0 + 1, int(big) - 1);
        const double f = u - u0;
        Tap& t = taps[std::size_t(i)];
        t = {u0 / factor, u1 / factor, std::uint32_t(std::lround(f * 256))};
        if (t.a == t.b) t.w = 0;
    }
}

void Scaler::setGeometry(int fw, int fh, int ow, int oh) {
    fw_ = fw;
    fh_ = fh;
    ow_ = ow;
    oh_ = oh;
    const Prescale k = prescale(fw, fh, Rect{0, 0, ow, oh});
    block_ = kernels(path_).block;
    std::vector<Tap> xTaps;
    makeTaps(xTaps, fw, k.x, ow);
    makeTaps(yTaps_, fh, k.y, oh);
    xFirst_.resize(std::size_t(ow));
    xWeights_.resize(std::size_t(ow) * 4);
    for (int x = 0; x < ow; ++x) {
        xFirst_[std::size_t(x)] = xTaps[std::size_t(x)].a;
        for (int c = 0; c < 4; ++c) xWeights_[std::size_t(x) * 4 + c] = std::uint16_t(xTaps[std::size_t(x)].w);
    }
    if (block_ == 8) {
        // The AVX2 path's blocks take their weights in the order its lanes
        // unpack bytes: those of bytes 0-7 and 16-23, then 8-15 and 24-31.
        for (int x = 0; x + 8 <= ow; x += 8) {
            std::uint16_t* w = xWeights_.data() + std::size_t(x) * 4;
            std::uint16_t natural[32];
            std::copy(w, w + 32, natural);
            for (int i = 0; i < 8; ++i) {
                w[i] = natural[i];
                w[8 + i] = natural[16 + i];
                w[16 + i] = natural[8 + i];
                w[24 + i] = natural[24 + i];
            }
        }
    }
    copyAcross_ = std::all_of(xWeights_.begin(), xWeights_.end(), [](std::uint16_t w) { return w == 0; });
    xNear_.assign(std::size_t(ow / block_ + 1), 0);
    for (int x = 0; x + block_ <= ow; x += block_) {
        const std::int32_t* f = xFirst_.data() + x;
        bool run = true;
        for (int i = 1; i < block_; ++i) run = run && f[i] == f[0] + i;
        xNear_[std::size_t(x / block_)] = run ? 2 : f[block_ - 1] + 1 - f[0] < block_ ? 1 : 0;
    }
    // A block reads up to block_ + 1 pixels past its first tap: the row is
    // padded so that every read stays inside it.
    native_.assign(std::size_t(fw + block_ + 1), 0);
    across_.assign(std::size_t(ow) * fh, 0);
}

// Frame row `row` of `rgb` scaled across into across_, through native_.
void Scaler::scaleRow(const std::uint8_t* rgb, int row) {
    const Kernels k = kernels(path_);
    k.xrgb(native_.data(), rgb + std::size_t(row) * fw_ * 3, fw_);
    (copyAcross_ ? k.copyAcross : k.across)(across_.data() + std::size_t(row) * ow_, native_.data(), xFirst_.data(),
                                            xWeights_.data(), xNear_.data(), ow_);
}

Scaler::Span Scaler::scale(const std::uint8_t* rgb, int fw, int fh, std::uint32_t* out, int pitch, int ow, int oh,
                           const std::uint8_t* rowsChanged, RowSink* sink) {
    if (fw <= 0 || fh <= 0 || ow <= 0 || oh <= 0) return {};
    if (fw != fw_ || fh != fh_ || ow != ow_ || oh != oh_) {
        setGeometry(fw, fh, ow, oh);
        rowsChanged = nullptr;  // a new geometry: every row
    }
    // Frame rows are scaled across just before the first output row that
    // needs them, while the rows down are made: what one makes, the other
    // reads from the cache.
    // A frame row equal to the one above scales across to the same row: an
    // output row mixing the two is that row (mix(a, a, w) is a at any weight).
    same_.resize(std::size_t(fh));
    same_[0] = 0;
    for (int r = 1; r < fh; ++r)
        if (!rowsChanged || rowsChanged[r] || rowsChanged[r - 1])
            same_[std::size_t(r)] = std::memcmp(rgb + std::size_t(r) * fw * 3, rgb + std::size_t(r - 1) * fw * 3,
                                                std::size_t(fw) * 3) == 0;
    equal_.resize(std::size_t(fh));
    for (int r = 0; r < fh; ++r) equal_[std::size_t(r)] = same_[std::size_t(r)] ? equal_[std::size_t(r) - 1] : r;
    int next = 0;
    auto acrossTo = [&](int last) {
        for (; next <= last; ++next)
            if (!rowsChanged || rowsChanged[next]) scaleRow(rgb, next);
    };
    // Rows a sink reads next stay in the cache.
    const Kernels k = kernels(path_, !sink);
    auto row = [&](int y) {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(out) + std::size_t(y) * pitch);
    };
    auto blended = [](std::uint32_t w) { return w != 0 && w != 128; };
    Span span{oh, 0};
    for (int y = 0; y < oh; ++y) {
        const Tap& t = yTaps_[std::size_t(y)];
        acrossTo(t.b);
        if (rowsChanged && !rowsChanged[t.a] && !rowsChanged[t.b]) continue;
        span.first = std::min(span.first, y);
        span.end = y + 1;
        const std::uint32_t* a = across_.data() + std::size_t(t.a) * ow;
        const std::uint32_t* b = across_.data() + std::size_t(t.b) * ow;
        // The next row from the same two rows is made with this one.
        const Tap* u = y + 1 < oh ? &yTaps_[std::size_t(y) + 1] : nullptr;
        const int first = y;
        if (t.w != 0 && same_[std::size_t(t.b)] && t.b == t.a + 1) {
            k.down(row(y), a, a, 0, ow);  // a copy
        } else if (u && u->a == t.a && u->b == t.b && blended(t.w) && blended(u->w)) {
            k.down2(row(y), row(y + 1), a, b, t.w, u->w, ow);
            span.end = ++y + 1;
        } else {
            k.down(row(y), a, b, t.w, ow);
        }
        if (sink) sink->rows(first, y + 1);
    }
#ifdef DEMO_SCALER_X86
    if (path_ != Path::Portable && !sink) _mm_sfence();
#endif
    acrossTo(fh - 1);
    if (span.end == 0) span.first = 0;
    return span;
}

bool Scaler::repeatsAbove(int y) const {
    if (y <= 0 || y >= oh_ || equal_.size() != std::size_t(fh_)) return false;
    // Each row as the frame rows it mixes (the first of each run of equal
    // rows) and its weight: a mix of equal rows is the one row.
    auto made = [&](const Tap& t) {
        const std::int32_t a = equal_[std::size_t(t.w == 256 ? t.b : t.a)], b = equal_[std::size_t(t.w == 0 ? t.a : t.b)];
        return a == b ? Tap{a, a, 0} : Tap{a, b, t.w};
    };
    const Tap p = made(yTaps_[std::size_t(y) - 1]), q = made(yTaps_[std::size_t(y)]);
    return p.a == q.a && p.b == q.b && p.w == q.w;
}

}  // namespace host
