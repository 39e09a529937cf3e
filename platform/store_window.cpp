#include "platform/store_window.h"

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#define DEMO_STORE_X86 1
#include "platform/cpu_features.h"
#endif

namespace pc {

// Each path looks at its blocks four at a time (most blocks of a long fill
// hold its bytes already) and then at each block of a group that changes.
struct StoreWindow::Vector {
    static ChangeNumber fillBlocksPortable(const StoreWindow& w, std::uint32_t i, std::uint32_t count,
                                           std::uint32_t word, ChangeNumber seq) {
        for (const std::uint32_t end = i + count * kBlockOffsets; i != end; i += kBlockOffsets) w.storeBlock(i, word, seq);
        return seq;
    }

    static const StoreSpan* fillSpansPortable(const StoreWindow& w, std::uint16_t base, const StoreSpan* s,
                                              const StoreSpan* end, std::uint32_t pattern, std::uint64_t budget,
                                              std::uint64_t& accesses, std::uint32_t& changed) {
        std::uint64_t spent = accesses;
        std::uint32_t count = changed;
        for (; s != end; ++s) {
            const std::uint16_t off = std::uint16_t(base + s->offset);
            const std::uint32_t n = s->length;
            if (n - 1 >= 0x10000u - off || spent + n > budget) break;
            spent += n;
            count += w.fillChain4Bytes(off, n, pattern);
        }
        accesses = spent;
        changed = count;
        return s;
    }

#ifdef DEMO_STORE_X86
#define DEMO_AVX2 __attribute__((target("avx2,bmi2,popcnt")))
#define DEMO_AVX512 __attribute__((target("avx512f,avx512bw,bmi2,popcnt")))

    // The vector paths take a span of at most 16 bytes at once: its bytes lie
    // in the memory block of its first and the one after it, its byte i at
    // bit (first & 15) + i of a 32-bit mask over the two blocks' screen bytes.
    static constexpr std::uint32_t kShortSpan = 16;
    static std::uint32_t spanBytes(std::uint32_t first, std::uint32_t n) {
        return ((2u << (n - 1)) - 1) << (first & 15);
    }
    // A longer span, by fillChain4Bytes, after the change `seq`: gives the
    // number of the last change.
    [[gnu::noinline]] static ChangeNumber fillLongSpan(const StoreWindow& w, std::uint32_t off, std::uint32_t n, std::uint32_t pattern,
                                     ChangeNumber seq) {
        *w.changeSeq_ = seq;
        w.fillChain4Bytes(off, n, pattern);
        return *w.changeSeq_;
    }

    // A changed block of a group: its screen doublewords take `word`, and it
    // the number of its last changed byte (`changed` of them).
    static void changed(const StoreWindow& w, std::uint32_t i, std::uint32_t changed, std::uint32_t word,
                        ChangeNumber& seq) {
        std::uint32_t* const at = w.memory_ + i;
        at[0] = at[4] = at[8] = at[12] = word;
        seq.n += changed;
        w.blockSeq_[i >> vram::kBlockShift] = seq;
    }

    // The eight screen doublewords of two blocks from `at` on, in the order
    // of offsets 0, 8, 16, 24, 4, 12, 20, 28 (four loads, lane k of the load
    // from offset 7k holding offset 8k, lane k + 4 offset 8k + 4).
    DEMO_AVX2 static __m256i load8(const std::uint32_t* at) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    }
    DEMO_AVX2 static __m256i twoBlocks(const std::uint32_t* at) {
        return _mm256_blend_epi32(_mm256_blend_epi32(load8(at), load8(at + 7), 0x22),
                                  _mm256_blend_epi32(load8(at + 14), load8(at + 21), 0x88), 0xCC);
    }
    // A 1 bit for each screen byte of the two blocks from `at` on that holds `pattern`'s.
    DEMO_AVX2 static std::uint32_t sameAvx2(const std::uint32_t* at, __m256i pattern) {
        return std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(twoBlocks(at), pattern)));
    }

    DEMO_AVX2 static ChangeNumber fillBlocksAvx2(const StoreWindow& w, std::uint32_t i, std::uint32_t count,
                                                 std::uint32_t word, ChangeNumber seq) {
        // The bytes of the first and the second block of a pair in twoBlocks' order.
        constexpr std::uint32_t kFirst = 0x00FF00FFu, kSecond = 0xFF00FF00u;
        const __m256i pattern = _mm256_set1_epi32(int(word));
        const std::uint32_t end = i + count * kBlockOffsets;
        for (; end - i >= 4 * kBlockOffsets; i += 4 * kBlockOffsets) {
            const std::uint32_t a = sameAvx2(w.memory_ + i, pattern), b = sameAvx2(w.memory_ + i + 2 * kBlockOffsets, pattern);
            if ((a & b) == 0xFFFFFFFFu) continue;
            const std::uint32_t changes[4] = {std::uint32_t(_mm_popcnt_u32(~a & kFirst)),
                                              std::uint32_t(_mm_popcnt_u32(~a & kSecond)),
                                              std::uint32_t(_mm_popcnt_u32(~b & kFirst)),
                                              std::uint32_t(_mm_popcnt_u32(~b & kSecond))};
            for (std::uint32_t k = 0; k < 4; ++k)
                if (changes[k]) changed(w, i + k * kBlockOffsets, changes[k], word, seq);
        }
        for (; i != end; i += kBlockOffsets) w.storeBlock(i, word, seq);
        return seq;
    }

    // The two blocks' screen doublewords in order, offsets 0, 4, ..., 28.
    DEMO_AVX2 static __m256i twoBlocksInOrder(const std::uint32_t* at) {
        return _mm256_permutevar8x32_epi32(twoBlocks(at), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }

    DEMO_AVX2 static const StoreSpan* fillSpansAvx2(const StoreWindow& w, std::uint16_t base, const StoreSpan* s,
                                                    const StoreSpan* end, std::uint32_t pattern, std::uint64_t budget,
                                                    std::uint64_t& accesses, std::uint32_t& changed) {
        const __m256i bytes = _mm256_set1_epi32(int(pattern));
        // Byte j of a 32-bit mask spread to a byte of 1s at byte j.
        const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,  //
                                                2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
        const __m256i bit = _mm256_set1_epi64x(std::int64_t(0x8040201008040201ull));
        std::uint32_t* const memory = w.memory_;
        ChangeNumber* const blockSeq = w.blockSeq_;
        ChangeNumber seq = *w.changeSeq_;
        const ChangeNumber before = seq;
        std::uint64_t spent = accesses;
        for (; s != end; ++s) {
            const std::uint32_t off = std::uint16_t(base + s->offset), n = s->length;
            if (n - 1 >= 0x10000u - off || spent + n > budget) break;
            spent += n;
            // The second block of the last is past the memory.
            if (n > kShortSpan || off >= 0x10000u - kBlockOffsets) {
                seq = fillLongSpan(w, off, n, pattern, seq);
                continue;
            }
            const std::uint32_t span = spanBytes(off, n);
            std::uint32_t* const at = memory + (off & ~15u);
            const __m256i was = twoBlocksInOrder(at);
            const std::uint32_t differ = ~std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(was, bytes))) & span;
            if (!differ) continue;
            const __m256i inSpan =
                _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(_mm256_set1_epi32(int(span)), spread), bit), bit);
            const __m256i now = _mm256_blendv_epi8(was, bytes, inSpan);
            const __m128i lo = _mm256_castsi256_si128(now), hi = _mm256_extracti128_si256(now, 1);
            at[0] = std::uint32_t(_mm_cvtsi128_si32(lo));
            at[4] = std::uint32_t(_mm_extract_epi32(lo, 1));
            at[8] = std::uint32_t(_mm_extract_epi32(lo, 2));
            at[12] = std::uint32_t(_mm_extract_epi32(lo, 3));
            at[16] = std::uint32_t(_mm_cvtsi128_si32(hi));
            at[20] = std::uint32_t(_mm_extract_epi32(hi, 1));
            at[24] = std::uint32_t(_mm_extract_epi32(hi, 2));
            at[28] = std::uint32_t(_mm_extract_epi32(hi, 3));
            const std::uint32_t block = off >> vram::kBlockShift;
            if (const std::uint32_t first = std::uint32_t(_mm_popcnt_u32(differ & 0xFFFFu))) {
                seq.n += first;
                blockSeq[block] = seq;
            }
            if (const std::uint32_t second = std::uint32_t(_mm_popcnt_u32(differ >> 16))) {
                seq.n += second;
                blockSeq[block + 1] = seq;
            }
        }
        *w.changeSeq_ = seq;
        accesses = spent;
        changed += std::uint32_t(seq.n - before.n);
        return s;
    }

    // The screen bytes of the block from `at` on that do not hold `pattern`'s.
    DEMO_AVX512 static __mmask64 differAvx512(const std::uint32_t* at, __m512i pattern) {
        constexpr __mmask64 kScreen = 0x000F000F000F000Full;
        return _mm512_mask_cmpneq_epi8_mask(kScreen, _mm512_loadu_si512(at), pattern);
    }

    DEMO_AVX512 static ChangeNumber fillBlocksAvx512(const StoreWindow& w, std::uint32_t i, std::uint32_t count,
                                                     std::uint32_t word, ChangeNumber seq) {
        // A block is 64 bytes of memory, one register; its screen bytes are
        // the low four of each 16.
        const __m512i pattern = _mm512_set1_epi32(int(word));
        std::uint32_t* cells = w.memory_ + i;
        std::uint64_t* numbers = &w.blockSeq_[i >> vram::kBlockShift].n;
        std::uint64_t n = seq.n;
        std::uint32_t left = count;
        for (; left >= 4; left -= 4, cells += 4 * kBlockOffsets, numbers += 4) {
            const __mmask64 d0 = differAvx512(cells, pattern), d1 = differAvx512(cells + kBlockOffsets, pattern);
            const __mmask64 d2 = differAvx512(cells + 2 * kBlockOffsets, pattern);
            const __mmask64 d3 = differAvx512(cells + 3 * kBlockOffsets, pattern);
            if (_kortestz_mask64_u8(_kor_mask64(d0, d1), _kor_mask64(d2, d3))) continue;
            // No branch on which of the four changed (they mix as a picture's
            // edges fall): all four take the word, each number is kept or moved.
            n = changedAvx512(cells, numbers, d0, pattern, n);
            n = changedAvx512(cells + kBlockOffsets, numbers + 1, d1, pattern, n);
            n = changedAvx512(cells + 2 * kBlockOffsets, numbers + 2, d2, pattern, n);
            n = changedAvx512(cells + 3 * kBlockOffsets, numbers + 3, d3, pattern, n);
        }
        for (; left; --left, cells += kBlockOffsets, ++numbers) {
            const __mmask64 d = differAvx512(cells, pattern);
            if (!_ktestz_mask64_u8(d, d)) n = changedAvx512(cells, numbers, d, pattern, n);
        }
        return ChangeNumber{n};
    }
    // The block at `cells`, whose screen bytes of `differ` differ from
    // `pattern`, takes it; its number `*number` is the last of those changes
    // after `n` when there are any. Gives the number of the last change.
    DEMO_AVX512 static std::uint64_t changedAvx512(std::uint32_t* cells, std::uint64_t* number, __mmask64 differ,
                                                   __m512i pattern, std::uint64_t n) {
        _mm512_mask_storeu_epi32(cells, 0x1111, pattern);
        return renumber(number, _cvtmask64_u64(differ), n);
    }

    DEMO_AVX512 static const StoreSpan* fillSpansAvx512(const StoreWindow& w, std::uint16_t base, const StoreSpan* s,
                                                      const StoreSpan* end, std::uint32_t pattern, std::uint64_t budget,
                                                      std::uint64_t& accesses, std::uint32_t& changed) {
        // A span's screen bytes in the memory of its two blocks, two registers:
        // byte masks of the span's bytes, then of those that differ.
        constexpr std::uint64_t kScreen = 0x000F000F000F000Full;
        const __m512i bytes = _mm512_set1_epi32(int(pattern));
        std::uint32_t* const memory = w.memory_;
        std::uint64_t* const numbers = &w.blockSeq_[0].n;
        const std::uint64_t before = w.changeSeq_->n;
        std::uint64_t n = before;
        std::uint64_t left = budget > accesses ? budget - accesses : 0;
        for (; s != end; ++s) {
            const std::uint32_t off = std::uint16_t(base + s->offset), length = s->length;
            if (length - 1 >= 0x10000u - off || length > left) break;
            left -= length;
            // (The second block of the last is past the memory.)
            if (length > kShortSpan || off >= 0x10000u - kBlockOffsets) [[unlikely]] {
                n = fillLongSpan(w, off, length, pattern, ChangeNumber{n}).n;
                continue;
            }
            const std::uint32_t span = spanBytes(off, length);
            const __mmask64 in0 = _pdep_u64(span & 0xFFFFu, kScreen), in1 = _pdep_u64(span >> 16, kScreen);
            std::uint32_t* const at = memory + (off & ~15u);
            // Whole blocks loaded and stored (a later load of a block can then
            // take a stored one as it is, before it reaches the cache).
            const __m512i was0 = _mm512_loadu_si512(at), was1 = _mm512_loadu_si512(at + 16);
            const __mmask64 differ0 = _mm512_mask_cmpneq_epi8_mask(in0, was0, bytes);
            const __mmask64 differ1 = _mm512_mask_cmpneq_epi8_mask(in1, was1, bytes);
            if (_kortestz_mask64_u8(differ0, differ1)) continue;
            _mm512_storeu_si512(at, _mm512_mask_blend_epi8(differ0, was0, bytes));
            _mm512_storeu_si512(at + 16, _mm512_mask_blend_epi8(differ1, was1, bytes));
            // Which of the two blocks changed, without a branch. (The block
            // after the last is never the span's: `next` keeps its number.)
            const std::uint32_t block = off >> vram::kBlockShift, next = (block + 1) & (kBlocks - 1);
            if (const std::uint64_t d = _cvtmask64_u64(differ0)) {
                n += std::uint64_t(_mm_popcnt_u64(d));
                numbers[block] = n;
            }
            if (const std::uint64_t d = _cvtmask64_u64(differ1)) {
                n += std::uint64_t(_mm_popcnt_u64(d));
                numbers[next] = n;
            }
        }
        *w.changeSeq_ = ChangeNumber{n};
        accesses = budget - left;
        changed += std::uint32_t(n - before);
        return s;
    }
    // A block whose screen bytes of `differ` changed after the change `n`: its
    // number `*number` becomes the last of them when there are any. Gives the
    // number of the last change.
    DEMO_AVX512 static std::uint64_t renumber(std::uint64_t* number, std::uint64_t differ, std::uint64_t n) {
        n += std::uint64_t(_mm_popcnt_u64(differ));
        const std::uint64_t keep = std::uint64_t(differ != 0) - 1;  // all 1s when none changed
        *number = (*number & keep) | (n & ~keep);
        return n;
    }
#endif

    static constexpr Paths kPortable{fillBlocksPortable, fillSpansPortable};
#ifdef DEMO_STORE_X86
    static constexpr Paths kAvx2{fillBlocksAvx2, fillSpansAvx2};
    static constexpr Paths kAvx512{fillBlocksAvx512, fillSpansAvx512};
#endif

    static const Paths& of(StorePath path) {
        switch (path) {
#ifdef DEMO_STORE_X86
            case StorePath::Avx2: return kAvx2;
            case StorePath::Avx512: return kAvx512;
#endif
            default: return kPortable;
        }
    }
    static inline StorePath current = StorePath::Portable;
};

// Portable until the start-up picks the widest path.
StoreWindow::Paths StoreWindow::paths_ = StoreWindow::Vector::kPortable;

namespace {
[[maybe_unused]] const bool kPicked = [] {
    StoreWindow::usePath(StorePath::Avx512);
    return true;
}();
}  // namespace

bool StoreWindow::available(StorePath path) {
    switch (path) {
        case StorePath::Portable: return true;
#ifdef DEMO_STORE_X86
        case StorePath::Avx2:
            return cpu::avx2() && cpu::bmi2() && cpu::popcnt();
        case StorePath::Avx512:
            return cpu::avx512f() && cpu::avx512bw() && cpu::bmi2() && cpu::popcnt();
#endif
        default: return false;
    }
}

StorePath StoreWindow::path() { return Vector::current; }

void StoreWindow::usePath(StorePath path) {
    if (!available(path)) path = path == StorePath::Avx512 && available(StorePath::Avx2) ? StorePath::Avx2 : StorePath::Portable;
    Vector::current = path;
    paths_ = Vector::of(path);
#if defined(DEMO_STORE_AVX2)
    avx2_ = path != StorePath::Portable;
#endif
}

}  // namespace pc
