#include "platform/vga/row_paint.h"

#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#define DEMO_ROW_PAINT_X86 1
#include "platform/cpu_features.h"
#endif

namespace pc {

namespace {

// Four pixels a step in twelve bytes (two stores, the colours' fourth bytes
// zero), compared with what they replace; one at a time at the end.
bool paintPortable(const std::uint32_t* colour, const std::uint8_t* index, int count, std::uint8_t* out) {
    std::uint64_t diff = 0;
    int i = 0;
    for (; i + 4 <= count; i += 4, out += 12) {
        const std::uint64_t p0 = colour[index[i]], p1 = colour[index[i + 1]];
        const std::uint64_t p2 = colour[index[i + 2]], p3 = colour[index[i + 3]];
        const std::uint64_t first = p0 | (p1 << 24) | (p2 << 48);
        const std::uint32_t last = std::uint32_t(p2 >> 16) | std::uint32_t(p3 << 8);
        std::uint64_t was0;
        std::uint32_t was1;
        std::memcpy(&was0, out, 8);
        std::memcpy(&was1, out + 8, 4);
        diff |= (was0 ^ first) | (was1 ^ last);
        std::memcpy(out, &first, 8);
        std::memcpy(out + 8, &last, 4);
    }
    for (; i < count; ++i, out += 3) {
        const std::uint32_t v = colour[index[i]];
        std::uint32_t was = 0;
        std::memcpy(&was, out, 3);
        diff |= was ^ v;
        std::memcpy(out, &v, 3);
    }
    return diff != 0;
}

#ifdef DEMO_ROW_PAINT_X86

#define DEMO_AVX2 __attribute__((target("avx2")))

// Eight pixels a gather, each lane's four colours packed into its low twelve
// bytes (the rest zero).
DEMO_AVX2 inline __m256i gather8(const int* table, const std::uint8_t* index) {
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i idx = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(index));
    return _mm256_shuffle_epi8(_mm256_i32gather_epi32(table, _mm256_cvtepu8_epi32(idx), 4), pack);
}

// Stores 16 bytes at `o`, noting in `diff` the bytes that change.
DEMO_AVX2 inline void put16(std::uint8_t* o, __m128i v, __m128i& diff) {
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o));
    diff = _mm_or_si128(diff, _mm_xor_si128(old, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
}

// Sixteen pixels a step: the two packs' 24 bytes each moved together
// (doubleword permutes across the lanes) into one store of 32 bytes and one of
// 16; eight, and then one at a time, at the end.
DEMO_AVX2 bool paintAvx2(const std::uint32_t* colour, const std::uint8_t* index, int count, std::uint8_t* out) {
    const int* table = reinterpret_cast<const int*>(colour);
    const __m256i first = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0);  // a's 24 bytes, low
    const __m256i high = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 1);   // b's first 8 bytes, at 24
    const __m256i rest = _mm256_setr_epi32(2, 4, 5, 6, 0, 0, 0, 0);   // b's other 16 bytes, low
    __m256i diff32 = _mm256_setzero_si256();
    __m128i diff = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i a = gather8(table, index + i), b = gather8(table, index + i + 8);
        const __m256i v0 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, first),
                                              _mm256_permutevar8x32_epi32(b, high), 0xC0);
        const __m128i v1 = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(b, rest));
        std::uint8_t* o = out + 3 * i;
        const __m256i old0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o));
        diff32 = _mm256_or_si256(diff32, _mm256_xor_si256(old0, v0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v0);
        put16(o + 32, v1, diff);
    }
    diff = _mm_or_si128(diff, _mm_or_si128(_mm256_castsi256_si128(diff32), _mm256_extracti128_si256(diff32, 1)));
    if (i + 8 <= count) {
        const __m256i a = gather8(table, index + i);
        const __m128i p0 = _mm256_castsi256_si128(a), p1 = _mm256_extracti128_si256(a, 1);
        std::uint8_t* o = out + 3 * i;
        put16(o, _mm_or_si128(p0, _mm_slli_si128(p1, 12)), diff);
        const __m128i rest = _mm_srli_si128(p1, 4);
        const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(o + 16));
        diff = _mm_or_si128(diff, _mm_xor_si128(_mm_move_epi64(old), _mm_move_epi64(rest)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), rest);
        i += 8;
    }
    const bool tail = paintPortable(colour, index + i, count - i, out + 3 * i);
    return tail || _mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) != 0xFFFF;
}

// The byte positions of 64 pixels' RGB in three registers of 64 bytes: for
// output byte g (0-191), pixel g / 3's component g % 3. `rg` picks red (0-63)
// or green (64-127), `b` the pixel for the blue bytes, `blue` marks those.
struct Interleave {
    alignas(64) std::uint8_t rg[3][64];
    alignas(64) std::uint8_t b[3][64];
    std::uint64_t blue[3];
};
constexpr Interleave makeInterleave() {
    Interleave t{};
    for (int q = 0; q < 3; ++q) {
        t.blue[q] = 0;
        for (int j = 0; j < 64; ++j) {
            const int g = 64 * q + j, p = g / 3, c = g % 3;
            t.rg[q][j] = std::uint8_t(c == 1 ? 64 + p : p);
            t.b[q][j] = std::uint8_t(p);
            if (c == 2) t.blue[q] |= std::uint64_t(1) << j;
        }
    }
    return t;
}
constexpr Interleave kInterleave = makeInterleave();

#define DEMO_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// One component of 64 pixels from its table of 256 bytes: the entries below
// 128 and those above in two byte permutes, the index's bit 7 choosing.
DEMO_AVX512 inline __m512i component(const std::uint8_t* t, __m512i x, __mmask64 high) {
    const __m512i lo = _mm512_permutex2var_epi8(_mm512_load_si512(t), x, _mm512_load_si512(t + 64));
    const __m512i hi = _mm512_permutex2var_epi8(_mm512_load_si512(t + 128), x, _mm512_load_si512(t + 192));
    return _mm512_mask_blend_epi8(high, lo, hi);
}

DEMO_AVX512 inline __mmask64 firstBytes(int n) {
    return n >= 64 ? ~__mmask64(0) : n <= 0 ? __mmask64(0) : (__mmask64(1) << n) - 1;
}

// Output register q of 64 pixels' RGB.
DEMO_AVX512 inline __m512i interleaved(int q, __m512i cr, __m512i cg, __m512i cb) {
    const __m512i v = _mm512_permutex2var_epi8(cr, _mm512_load_si512(kInterleave.rg[q]), cg);
    return _mm512_mask_permutexvar_epi8(v, kInterleave.blue[q], _mm512_load_si512(kInterleave.b[q]), cb);
}

// 64 pixels a step: the three components by byte permutes from the planar
// tables, then interleaved to RGB; the last step's loads and stores masked.
DEMO_AVX512 bool paintAvx512(const std::uint8_t* planar, const std::uint8_t* index, int count, std::uint8_t* out) {
    __mmask64 diff = 0;
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i x = _mm512_loadu_si512(index + i);
        const __mmask64 high = _mm512_movepi8_mask(x);
        const __m512i cr = component(planar, x, high), cg = component(planar + 256, x, high);
        const __m512i cb = component(planar + 512, x, high);
        std::uint8_t* o = out + 3 * i;
        for (int q = 0; q < 3; ++q) {
            const __m512i v = interleaved(q, cr, cg, cb);
            diff |= _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(o + 64 * q), v);
            _mm512_storeu_si512(o + 64 * q, v);
        }
    }
    if (i < count) {
        const int n = count - i;
        const __m512i x = _mm512_maskz_loadu_epi8(firstBytes(n), index + i);
        const __mmask64 high = _mm512_movepi8_mask(x);
        const __m512i cr = component(planar, x, high), cg = component(planar + 256, x, high);
        const __m512i cb = component(planar + 512, x, high);
        std::uint8_t* o = out + 3 * i;
        for (int q = 0; q < 3; ++q) {
            const __mmask64 k = firstBytes(3 * n - 64 * q);
            const __m512i v = interleaved(q, cr, cg, cb);
            diff |= _mm512_mask_cmpneq_epi8_mask(k, _mm512_maskz_loadu_epi8(k, o + 64 * q), v);
            _mm512_mask_storeu_epi8(o + 64 * q, k, v);
        }
    }
    return diff != 0;
}

// The palette as three tables of 256 bytes: each entry's bytes 0, 1 and 2.
// (GCC 12 takes the undefined first operand of the unmasked conversions and
// shifts for an uninitialised value.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
DEMO_AVX512 void planarAvx512(const std::uint32_t* colour, std::uint8_t* planar) {
    for (int i = 0; i < 256; i += 16) {
        const __m512i c = _mm512_load_si512(colour + i);
        _mm_store_si128(reinterpret_cast<__m128i*>(planar + i), _mm512_cvtepi32_epi8(c));
        _mm_store_si128(reinterpret_cast<__m128i*>(planar + 256 + i), _mm512_cvtepi32_epi8(_mm512_srli_epi32(c, 8)));
        _mm_store_si128(reinterpret_cast<__m128i*>(planar + 512 + i), _mm512_cvtepi32_epi8(_mm512_srli_epi32(c, 16)));
    }
}
#pragma GCC diagnostic pop

#endif  // DEMO_ROW_PAINT_X86

}  // namespace

bool RowPaint256::available(Path path) {
    switch (path) {
        case Path::Portable:
            return true;
#ifdef DEMO_ROW_PAINT_X86
        case Path::Avx2:
            return cpu::avx2();
        case Path::Avx512:
            return cpu::avx512f() && cpu::avx512bw() && cpu::avx512vbmi();
#endif
        default:
            return false;
    }
}

RowPaint256::Path RowPaint256::best() {
    if (available(Path::Avx512)) return Path::Avx512;
    if (available(Path::Avx2)) return Path::Avx2;
    return Path::Portable;
}

RowPaint256::RowPaint256(Path path) : path_(available(path) ? path : Path::Portable) {}

void RowPaint256::setPalette(const std::uint32_t* rgb, std::uint8_t mask) {
    if (mask == 0xFF) {
#ifdef DEMO_ROW_PAINT_X86
        const __m128i low3 = _mm_set1_epi32(0xFFFFFF);
        for (int i = 0; i < 256; i += 4)
            _mm_store_si128(reinterpret_cast<__m128i*>(colour_.data() + i),
                            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + i)), low3));
#else
        for (int i = 0; i < 256; ++i) colour_[std::size_t(i)] = rgb[i] & 0xFFFFFFu;
#endif
    } else {
        for (int i = 0; i < 256; ++i) colour_[std::size_t(i)] = rgb[i & mask] & 0xFFFFFFu;
    }
#ifdef DEMO_ROW_PAINT_X86
    if (path_ == Path::Avx512) planarAvx512(colour_.data(), planar_.data());
#endif
}

bool RowPaint256::paint(const std::uint8_t* index, int count, std::uint8_t* out) const {
    switch (path_) {
#ifdef DEMO_ROW_PAINT_X86
        case Path::Avx512: return paintAvx512(planar_.data(), index, count, out);
        case Path::Avx2: return paintAvx2(colour_.data(), index, count, out);
#endif
        default: return paintPortable(colour_.data(), index, count, out);
    }
}

}  // namespace pc
