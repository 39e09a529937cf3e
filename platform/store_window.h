// The store window: the contract between the machine and a memory device
// whose plain byte stores the machine makes inline, without calling the
// device. The machine owns the contract; the card fills it in. While the
// card's registers make a plain byte store nothing but a byte into its memory
// (a graphics mode, write mode 0 with nothing but the map mask in play, all
// four planes enabled, chain-4 or unchained, the window at A000h), it opens
// the window on its memory and hands the machine a copy (Machine::
// mapStoreWindow), and again whenever it closes it (a window never opened is
// closed). The rest of the card's CPU window is platform/vga/cpu_window.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// Unchained runs eight offsets to a register on the AVX2 and AVX-512 paths.
#define DEMO_STORE_AVX2 __attribute__((target("avx2,popcnt")))
#endif

#include "platform/memory_map.h"
#include "platform/types.h"

namespace pc {

// Video memory holds one doubleword per offset, plane p in byte p.
namespace vram {
// Chain-4: the address's low two bits pick the plane, the rest the offset
// (a multiple of four).
constexpr std::uint32_t chain4Offset(std::uint32_t address) { return address & ~3u; }
constexpr int chain4Plane(std::uint32_t address) { return int(address & 3); }
// The memory is tracked for changes in blocks of 16 offsets.
constexpr int kBlockShift = 4;
}  // namespace vram

// The number of a change to the card's memory or registers, counted up from 1.
// A type of its own: a store of one is then known to write nothing else (a
// plain 64-bit store could be the machine's clock), so that the compiler keeps
// the clock and the window's state in registers across a run of stores.
struct ChangeNumber {
    std::uint64_t n = 0;
    ChangeNumber& operator++() {
        ++n;
        return *this;
    }
    auto operator<=>(const ChangeNumber&) const = default;
};

// A stretch of `length` bytes from `offset` on, counted from a base address
// in its segment (a row's span of a shape).
struct StoreSpan {
    std::uint16_t offset = 0, length = 0;
};

// The vector unit that does the long chain-4 fills (store_window.cpp): the
// widest the processor has, picked at start-up. Every path leaves the same
// memory and the same change numbers.
enum class StorePath : std::uint8_t { Portable, Avx2, Avx512 };

class StoreWindow {
public:
    enum class Store : std::uint8_t { Passed, Unchanged, Changed };

    static bool available(StorePath path);
    static StorePath path();
    // From now on the fills go the way of `path` (of those available, else
    // portable): for tests and benchmarks.
    static void usePath(StorePath path);

    // A program's byte store at `linear` at time `now`: Passed when it must go
    // through the card; else done here, Changed when the memory changed.
    Store store(std::uint32_t linear, std::uint8_t v, Ticks now) const {
        const std::uint32_t a = linear - kBase;
        if (a >= size_ || now >= *until_) return Store::Passed;
        if (!put(a, v, *changeSeq_)) return Store::Unchanged;
        return Store::Changed;
    }

    // Two byte stores, `lo` at `linear` and `hi` after it, at time `now`:
    // false when they must go through the card; else done here in that order,
    // `changed` taking how many changed the memory.
    bool store2(std::uint32_t linear, std::uint8_t lo, std::uint8_t hi, Ticks now, std::uint32_t& changed) const {
        const std::uint32_t a = linear - kBase;
        if (std::uint64_t(a) + 2 > size_ || now >= *until_) return false;
        changed = std::uint32_t(put(a, lo, *changeSeq_)) + std::uint32_t(put(a + 1, hi, *changeSeq_));
        return true;
    }

    // A program's byte read at `linear`: false when it must go through the
    // card; else `v` takes the byte and the card's latches the doubleword, as
    // a read in read mode 0 does (chain-4: the byte of plane a & 3 at offset
    // a & ~3; planes: the read map's byte at offset a).
    bool read(std::uint32_t linear, std::uint8_t& v) const {
        const std::uint32_t a = linear - kBase;
        if (a >= readSize_) return false;
        const std::uint32_t cell = memory_[a & ~readLanes_];
        *latch_ = cell;
        v = std::uint8_t(cell >> (8 * ((a & readLanes_) | readPlane_)));
        return true;
    }

    // Two byte reads, at `linear` and after it: false when they must go
    // through the card; else as read() of each in turn (the latches left
    // with the second's doubleword), `v` the first in its low byte.
    bool read2(std::uint32_t linear, std::uint16_t& v) const {
        const std::uint32_t a = linear - kBase;
        if (std::uint64_t(a) + 2 > readSize_) return false;
        const std::uint32_t lo = memory_[a & ~readLanes_], hi = memory_[(a + 1) & ~readLanes_];
        *latch_ = hi;
        v = std::uint16_t(std::uint8_t(lo >> (8 * ((a & readLanes_) | readPlane_))) |
                          std::uint8_t(hi >> (8 * (((a + 1) & readLanes_) | readPlane_))) << 8);
        return true;
    }

    // Whether `count` bytes from `linear` on all lie in the window while it is open.
    bool covers(std::uint32_t linear, std::uint32_t count) const {
        return std::uint64_t(linear - kBase) + count <= size_;
    }
    // From this time on stores go through the card again.
    Ticks until() const { return *until_; }

    // The bytes of a run from memory: byte i is bytes[i]; its 16 bytes from i
    // on are at block(i).
    struct BytesFrom {
        const std::uint8_t* bytes;
        std::uint8_t operator()(std::uint32_t i) const { return bytes[i]; }
        const std::uint8_t* block(std::uint32_t i) const { return bytes + i; }
    };

    // `count` byte stores from `linear` on (covers() holds, all before until()):
    // byte i is byteAt(i) (and, where byteAt has block(i), the 16 from i on
    // are there). Returns how many changed the memory; each change takes its
    // number in order, as single stores do.
    template <class ByteAt>
    std::uint32_t storeRun(std::uint32_t linear, std::uint32_t count, ByteAt byteAt) const {
        const std::uint32_t a = linear - kBase;
        ChangeNumber seq = *changeSeq_;
        const ChangeNumber before = seq;
        if (chain4_) {
            // Four bytes in a row fill one doubleword, plane 0 to 3: stored
            // at once, each byte that changed counted as its own change.
            if constexpr (requires { byteAt.block(0u); }) {
                if (count >= 4) {
                    // The first and the last doubleword take the run's bytes
                    // of them (four loaded from the run's first and last).
                    const auto load = [&](std::uint32_t i) {
                        std::uint32_t word;
                        std::memcpy(&word, byteAt.block(i), 4);
                        return word;
                    };
                    const auto change = [&](std::uint32_t offset, std::uint32_t word, std::uint32_t mask) {
                        if (const std::uint32_t diff = (memory_[offset] ^ word) & mask) changeAt(memory_ + offset, diff, seq);
                    };
                    std::uint32_t i = 0;
                    if (const std::uint32_t into = a & 3) {
                        change(a - into, load(0) << (8 * into), 0xFFFFFFFFu << (8 * into));
                        i = 4 - into;
                    }
                    for (; i + 4 <= count; i += 4) change(a + i, load(i), 0xFFFFFFFFu);
                    if (const std::uint32_t left = count - i)
                        change(a + i, load(count - 4) >> (8 * (4 - left)), 0xFFFFFFFFu >> (8 * (4 - left)));
                    *changeSeq_ = seq;
                    return std::uint32_t(seq.n - before.n);
                }
            }
            std::uint32_t i = 0;
            for (; i < count && ((a + i) & 3); ++i) put(a + i, byteAt(i), seq);
            for (; i + 4 <= count; i += 4) {
                const std::uint32_t offset = a + i;
                const std::uint32_t word = std::uint32_t(byteAt(i)) | std::uint32_t(byteAt(i + 1)) << 8 |
                                           std::uint32_t(byteAt(i + 2)) << 16 | std::uint32_t(byteAt(i + 3)) << 24;
                if (const std::uint32_t diff = memory_[offset] ^ word) changeAt(memory_ + offset, diff, seq);
            }
            for (; i < count; ++i) put(a + i, byteAt(i), seq);
        } else {
#if defined(__SSE2__)
            if constexpr (requires { byteAt.block(0u); }) {
                if (count >= kBlockOffsets) {
#if defined(DEMO_STORE_AVX2)
                    if (avx2_) {
                        if (planes_ == 0xFFFFFFFFu) {
                            storeUnchainedAvx2<true>(memory_, blockSeq_, planes_, a, count, byteAt, seq);
                        } else {
                            storeUnchainedAvx2<false>(memory_, blockSeq_, planes_, a, count, byteAt, seq);
                        }
                        *changeSeq_ = seq;
                        return std::uint32_t(seq.n - before.n);
                    }
#endif
                    if (planes_ == 0xFFFFFFFFu) {
                        storeUnchainedWide<true>(a, count, byteAt, seq);
                    } else {
                        storeUnchainedWide<false>(a, count, byteAt, seq);
                    }
                    *changeSeq_ = seq;
                    return std::uint32_t(seq.n - before.n);
                }
            }
#endif
            // Unchained, a block of offsets at a time: its bytes are stored
            // and the ones that changed counted; the block then takes the
            // number of its last change, as the single stores would have
            // numbered them one by one.
            std::uint32_t* const at = memory_ + a;
            std::uint32_t i = 0;
            while (i < count) {
                const std::uint32_t blockEnd = std::min(count, ((a + i) | (kBlockOffsets - 1)) + 1 - a);
                std::uint32_t changed = 0;
                for (; i + 4 <= blockEnd; i += 4) {
                    changed += storeQuad(at + i, std::uint32_t(byteAt(i)) | std::uint32_t(byteAt(i + 1)) << 8 |
                                                     std::uint32_t(byteAt(i + 2)) << 16 |
                                                     std::uint32_t(byteAt(i + 3)) << 24);
                }
                for (; i < blockEnd; ++i) {
                    const std::uint32_t word = (at[i] & ~planes_) | (std::uint32_t(byteAt(i)) * 0x01010101u & planes_);
                    changed += at[i] != word;
                    at[i] = word;
                }
                if (changed) {
                    seq.n += changed;
                    blockSeq_[(a + i - 1) >> vram::kBlockShift] = seq;
                }
            }
        }
        *changeSeq_ = seq;
        return std::uint32_t(seq.n - before.n);
    }

    // storeRun of `bytes`, row after row: `rows` rows of `width` bytes, row r
    // from linear + r * pitch (covers() holds for them all). In chain-4, rows
    // of whole doublewords (a glyph's) go a doubleword at a time.
    std::uint32_t storeRows(std::uint32_t linear, std::uint32_t pitch, const std::uint8_t* bytes, std::uint32_t width,
                            std::uint32_t rows) const {
        const std::uint32_t a = linear - kBase;
        if (chain4_ && width == 8 && ((a | pitch) & 3) == 0) {
            // A glyph's rows, two doublewords each: first all looked at at
            // once (mostly they are there already).
            std::uint64_t differ = 0;
            for (std::uint32_t r = 0, at = a; r < rows; ++r, at += pitch) {
                std::uint32_t w0, w1;
                std::memcpy(&w0, bytes + 8 * r, 4);
                std::memcpy(&w1, bytes + 8 * r + 4, 4);
                differ |= (std::uint64_t(memory_[at] ^ w0) << 32) | (memory_[at + 4] ^ w1);
            }
            if (differ == 0) return 0;
        }
        return storeRowsChanging(linear, pitch, bytes, width, rows);
    }
    std::uint32_t storeBytes(std::uint32_t linear, std::uint32_t count, const std::uint8_t* bytes) const {
        return storeRows(linear, 0, bytes, count, 1);
    }

private:
    std::uint32_t storeRowsChanging(std::uint32_t linear, std::uint32_t pitch, const std::uint8_t* bytes,
                                    std::uint32_t width, std::uint32_t rows) const {
        const std::uint32_t a = linear - kBase;
        if (chain4_ && ((a | pitch | width) & 3) == 0) {
            ChangeNumber seq = *changeSeq_;
            const ChangeNumber before = seq;
            if (width == 8) {
                // Row by row: one test for the two doublewords.
                for (std::uint32_t r = 0, at = a; r < rows; ++r, at += pitch, bytes += 8) {
                    std::uint32_t w0, w1;
                    std::memcpy(&w0, bytes, 4);
                    std::memcpy(&w1, bytes + 4, 4);
                    const std::uint32_t d0 = memory_[at] ^ w0, d1 = memory_[at + 4] ^ w1;
                    if (!(d0 | d1)) continue;
                    if (d0) changeAt(memory_ + at, d0, seq);
                    if (d1) changeAt(memory_ + at + 4, d1, seq);
                }
                *changeSeq_ = seq;
                return std::uint32_t(seq.n - before.n);
            }
            for (std::uint32_t r = 0, at = a; r < rows; ++r, at += pitch, bytes += width) {
                for (std::uint32_t i = 0; i < width; i += 4) {
                    std::uint32_t word;
                    std::memcpy(&word, bytes + i, 4);
                    if (const std::uint32_t diff = memory_[at + i] ^ word) changeAt(memory_ + at + i, diff, seq);
                }
            }
            *changeSeq_ = seq;
            return std::uint32_t(seq.n - before.n);
        }
        std::uint32_t changed = 0;
        for (std::uint32_t r = 0; r < rows; ++r, linear += pitch, bytes += width)
            changed += storeRun(linear, width, BytesFrom{bytes});
        return changed;
    }

public:

    // A fill: byte i of the run is byte (i & 3) of `pattern` (a byte repeated,
    // or a word's two bytes in turn); the same as storeRun with those bytes.
    [[gnu::always_inline]] std::uint32_t fillRun(std::uint32_t linear, std::uint32_t count, std::uint32_t pattern) const {
        if (chain4_) return fillChain4(linear - kBase, count, pattern, (linear - kBase) & 1);
        return fillUnchained(linear, count, pattern);
    }
    // The same with one byte repeated (REP STOSB): the pattern is the same at
    // every address.
    [[gnu::always_inline]] std::uint32_t fillBytes(std::uint32_t linear, std::uint32_t count, std::uint8_t v) const {
        const std::uint32_t pattern = std::uint32_t(v) * 0x01010101u;
        if (chain4_) return fillChain4(linear - kBase, count, pattern, false);
        return fillUnchained(linear, count, pattern);
    }

    // The number of the last change to the card's memory or registers.
    ChangeNumber lastChange() const { return *changeSeq_; }
    // Whether none of the memory blocks b and b + 1, for each of the `count`
    // b in `pairs` (each below kBlocks - 1), has changed since the change
    // `since` (a later change of a block's memory gives it a higher number).
    bool pairsUnchangedSince(const std::uint16_t* pairs, std::uint32_t count, ChangeNumber since) const {
        if (*changeSeq_ == since) return true;
        // since - n wraps to a top bit of 1 where a block's number n is higher
        // (the numbers stay far below 2^63): those bits ORed.
        std::uint32_t i = 0;
#if defined(__SSE2__)
        const __m128i before = _mm_set1_epi64x(std::int64_t(since.n));
        __m128i newer0 = _mm_setzero_si128(), newer1 = _mm_setzero_si128();
        const auto pair = [this, before](std::uint16_t b) {
            return _mm_sub_epi64(before, _mm_loadu_si128(reinterpret_cast<const __m128i*>(blockSeq_ + b)));
        };
        for (; i + 2 <= count; i += 2) {
            newer0 = _mm_or_si128(newer0, pair(pairs[i]));
            newer1 = _mm_or_si128(newer1, pair(pairs[i + 1]));
        }
        if (i < count) newer0 = _mm_or_si128(newer0, pair(pairs[i]));
        return _mm_movemask_pd(_mm_castsi128_pd(_mm_or_si128(newer0, newer1))) == 0;
#else
        std::uint64_t newer = 0;
        for (; i < count; ++i) newer |= (since.n - blockSeq_[pairs[i]].n) | (since.n - blockSeq_[pairs[i] + 1].n);
        return (newer >> 63) == 0;
#endif
    }
    // The memory blocks of the window.
    static constexpr std::uint32_t kBlocks = 0x10000u >> vram::kBlockShift;
    // The memory block of window address `a`.
    static constexpr std::uint32_t blockOf(std::uint32_t a) { return vram::chain4Offset(a) >> vram::kBlockShift; }

    // Whether the window is chain-4 (while it is open).
    bool chain4() const { return chain4_; }
    // fillBytes in chain-4 at window address `a`, `pattern` the byte four times;
    // a span is looked at as a whole before its stores, however long.
    [[gnu::always_inline]] std::uint32_t fillChain4Bytes(std::uint32_t a, std::uint32_t count, std::uint32_t pattern) const {
        return fillChain4<false>(a, count, pattern, false);
    }
    // fillChain4Bytes over the spans from `s` on, span k at window address
    // base + s[k].offset (wrapping at 64 KiB, the window's segment), while
    // each span lies inside the segment and the accesses of all stay within
    // `budget`: returns the first span not stored; `accesses` and `changed`
    // take theirs.
    const StoreSpan* fillChain4Spans(std::uint16_t base, const StoreSpan* s, const StoreSpan* end, std::uint32_t pattern,
                                     std::uint64_t budget, std::uint64_t& accesses, std::uint32_t& changed) const {
        return paths_.fillSpans(*this, base, s, end, pattern, budget, accesses, changed);
    }

    // Opens the window on `memory` (64 Ki doublewords) at A0000h, until the
    // time `*until` (the raster's next line to draw); changes are numbered
    // from `*changeSeq` into `blockSeq`. Unchained, a store goes into the
    // planes of `planes` (a byte of 1s each); chain-4 takes all four.
    void open(bool chain4, std::uint32_t planes, std::uint32_t* memory, ChangeNumber* blockSeq, ChangeNumber* changeSeq,
              const Ticks* until) {
        size_ = kSize;
        chain4_ = chain4;
        planes_ = chain4 ? 0xFFFFFFFFu : planes;
        memory_ = memory;
        blockSeq_ = blockSeq;
        changeSeq_ = changeSeq;
        until_ = until;
    }

    // Opens the window for reads (apart from stores) on `memory` at A0000h:
    // chain-4, or planes with the read map `plane`; a read loads `*latch`.
    void openReads(bool chain4, int plane, std::uint32_t* memory, std::uint32_t* latch) {
        readSize_ = kSize;
        readLanes_ = chain4 ? 3 : 0;
        readPlane_ = chain4 ? 0 : std::uint32_t(plane & 3);
        memory_ = memory;
        latch_ = latch;
    }

private:
    // The paths of one vector unit (store_window.cpp).
    struct Paths {
        // The chain-4 doublewords (0, 4, 8, 12) of `count` whole memory blocks
        // from offset `i` on take `word`, as storeBlock of each in turn; gives
        // the number of the last change.
        ChangeNumber (*fillBlocks)(const StoreWindow& w, std::uint32_t i, std::uint32_t count, std::uint32_t word,
                                   ChangeNumber seq);
        // fillChain4Spans.
        const StoreSpan* (*fillSpans)(const StoreWindow& w, std::uint16_t base, const StoreSpan* s, const StoreSpan* end,
                                      std::uint32_t pattern, std::uint64_t budget, std::uint64_t& accesses,
                                      std::uint32_t& changed);
    };
    struct Vector;
    static Paths paths_;

    static constexpr Ticks kClosed = kNever;
    static constexpr std::uint32_t kBase = segment::base(segment::kGraphics);
    static constexpr std::uint32_t kSize = 0x10000;
    // The offsets (doublewords) of a memory block.
    static constexpr std::uint32_t kBlockOffsets = 1u << vram::kBlockShift;
    static constexpr std::ptrdiff_t kBlockWords = kBlockOffsets;
    // A chain-4 fill of more doublewords than this goes to the stores at once.
    static constexpr std::ptrdiff_t kLookAhead = 8;

    // A chain-4 fill of `count` bytes (one or more) from window address `a`:
    // doubleword by doubleword, the pattern turned to the address (its bytes
    // repeat every two: turned by a byte when `turn`, at an odd address); the first and the
    // last doubleword take only the bytes of the run. Most short fills find
    // their bytes there already: this part only looks, and the stores begin
    // at the first doubleword that differs (fillChain4From), where a long fill
    // goes at once.
    template <bool kLong = true>
    [[gnu::always_inline]] std::uint32_t fillChain4(std::uint32_t a, std::uint32_t count, std::uint32_t pattern,
                                                    bool turn) const {
        static constexpr std::uint32_t kFrom[4] = {0xFFFFFFFFu, 0xFFFFFF00u, 0xFFFF0000u, 0xFF000000u};
        static constexpr std::uint32_t kBefore[4] = {0xFFFFFFFFu, 0x000000FFu, 0x0000FFFFu, 0x00FFFFFFu};
        const std::uint32_t word = turn ? std::rotl(pattern, 8) : pattern;
        const std::uint32_t end = a + count;
        std::uint32_t* at = memory_ + vram::chain4Offset(a);
        std::uint32_t* const last = memory_ + vram::chain4Offset(end - 1);
        const std::uint32_t firstMask = kFrom[a & 3];
        const std::uint32_t lastMask = kBefore[end & 3];
        if (at == last) return (*at ^ word) & firstMask & lastMask ? fillChain4From(at, last, word, firstMask, lastMask) : 0;
        if (kLong && last - at > 4 * kLookAhead) return fillChain4From<true>(at, last, word, firstMask, lastMask);
        if ((*at ^ word) & firstMask) return fillChain4From(at, last, word, firstMask, lastMask);
        for (at += 4; at != last; at += 4)
            if (*at != word) return fillChain4From(at, last, word, 0xFFFFFFFFu, lastMask);
        return (*at ^ word) & lastMask ? fillChain4From(at, last, word, lastMask, lastMask) : 0;
    }

    // The stores of a chain-4 fill from the doubleword `at` on, which takes the
    // bytes of `mask` (and of lastMask when it is the last): the change number
    // stays in a register and is stored once. Whole blocks are looked at four
    // doublewords at once; one that changes takes the number of its last byte.
    // A long fill (kLong) hands its whole blocks to the vector unit's path.
    template <bool kLong = false>
    [[gnu::noinline]] std::uint32_t fillChain4From(std::uint32_t* at, std::uint32_t* const last, const std::uint32_t word,
                                                   std::uint32_t mask, const std::uint32_t lastMask) const {
        const ChangeNumber before = *changeSeq_;
        ChangeNumber seq = before;
        if (at != last) {
            changeMasked(at, word, mask, seq);
            mask = 0xFFFFFFFFu;
            for (at += 4; at != last && (at - memory_) & (kBlockWords - 1); at += 4) changeMasked(at, word, mask, seq);
            if (const std::ptrdiff_t blocks = (last - at) / kBlockWords; kLong && blocks >= 2) {
                seq = paths_.fillBlocks(*this, std::uint32_t(at - memory_), std::uint32_t(blocks), word, seq);
                at += blocks * kBlockWords;
            }
            for (; last - at >= kBlockWords; at += kBlockWords) storeBlock(std::uint32_t(at - memory_), word, seq);
            for (; at != last; at += 4) changeMasked(at, word, mask, seq);
        }
        changeMasked(at, word, mask & lastMask, seq);
        *changeSeq_ = seq;
        return std::uint32_t(seq.n - before.n);
    }

    // The four chain-4 doublewords of the block from offset `i` take `word`.
    void storeBlock(std::uint32_t i, std::uint32_t word, ChangeNumber& seq) const {
        std::uint32_t* const at = memory_ + i;
#if defined(__SSE2__)
        // The four doublewords side by side, compared a byte at a time; the
        // bytes that are there already summed (psadbw of their 1s).
        const __m128i* const cells = reinterpret_cast<const __m128i*>(at);
        const __m128i q = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_loadu_si128(cells), _mm_loadu_si128(cells + 1)),
                                             _mm_unpacklo_epi32(_mm_loadu_si128(cells + 2), _mm_loadu_si128(cells + 3)));
        const __m128i same = _mm_cmpeq_epi8(q, _mm_set1_epi32(int(word)));
        if (_mm_movemask_epi8(same) == 0xFFFF) return;
        at[0] = at[4] = at[8] = at[12] = word;
        const __m128i sums = _mm_sad_epu8(_mm_sub_epi8(_mm_setzero_si128(), same), _mm_setzero_si128());
        seq.n += 16 - std::uint32_t(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
#else
        const std::uint32_t d0 = at[0] ^ word, d1 = at[4] ^ word, d2 = at[8] ^ word, d3 = at[12] ^ word;
        if (!(d0 | d1 | d2 | d3)) return;
        at[0] = at[4] = at[8] = at[12] = word;
        seq.n += changedBytes(d0, d1, d2, d3);
#endif
        blockSeq_[i >> vram::kBlockShift] = seq;
    }

    // The bytes of `mask` in the doubleword at `at` take those of `word`; each
    // byte that changes takes the next number after `seq`, the block the last.
    void changeMasked(std::uint32_t* at, std::uint32_t word, std::uint32_t mask, ChangeNumber& seq) const {
        if (const std::uint32_t diff = (*at ^ word) & mask) {
            *at ^= diff;
            seq.n += changedBytes(diff);
            blockSeq_[(at - memory_) >> vram::kBlockShift] = seq;
        }
    }

    // The bytes `diff` marks in the doubleword at `at` change (flipped):
    // each takes the next change number after `seq`, the block the last of
    // them. Gives how many.
    std::uint32_t changeAt(std::uint32_t* at, std::uint32_t diff, ChangeNumber& seq) const {
        *at ^= diff;
        const std::uint32_t n = changedBytes(diff);
        seq.n += n;
        blockSeq_[(at - memory_) >> vram::kBlockShift] = seq;
        return n;
    }

    // Unchained, a byte at each offset.
    [[gnu::noinline]] std::uint32_t fillUnchained(std::uint32_t linear, std::uint32_t count, std::uint32_t pattern) const {
        // The pattern over 16 bytes and the three after them, so that every
        // block of 16 from i on starts at byte (i & 3).
        std::uint8_t bytes[kBlockOffsets + 4];
        for (std::uint32_t i = 0; i < kBlockOffsets + 4; ++i) bytes[i] = std::uint8_t(pattern >> (8 * (i & 3)));
        struct Pattern {
            const std::uint8_t* bytes;
            std::uint8_t operator()(std::uint32_t i) const { return bytes[i & 3]; }
            const std::uint8_t* block(std::uint32_t i) const { return bytes + (i & 3); }
        };
        return storeRun(linear, count, Pattern{bytes});
    }

#if defined(__SSE2__)
    // An unchained run of 16 or more offsets from window address `a`, 16 at a
    // time: the first 16 from `a` on, then each whole block, then the last 16
    // of the run (offsets stored twice take the same byte, which changes
    // nothing the second time). Each block takes the number of its last
    // change, in the order of the run, as single stores number them.
    // `kAllPlanes`: the map mask takes all four planes.
    template <bool kAllPlanes, class ByteAt>
    void storeUnchainedWide(std::uint32_t a, std::uint32_t count, ByteAt byteAt, ChangeNumber& seq) const {
        const Sixteen<kAllPlanes> stores{memory_, _mm_set1_epi32(int(planes_))};
        numberBlocks(a, count, byteAt, blockSeq_, seq, stores);
    }

    // The stores of an unchained run of 16 or more offsets from window
    // address `a`, sixteen at a time: the first 16 from `a` on, then each
    // whole block, then the last 16 of the run (offsets stored twice take the
    // same byte, which changes nothing the second time); `stores(at, bytes)`
    // stores 16 offsets from `at` on and gives a bit for each that changed.
    // Each block takes the number of its last change, in the order of the
    // run, as single stores number them.
    template <class Stores, class ByteAt>
    [[gnu::always_inline]] static void numberBlocks(std::uint32_t a, std::uint32_t count, ByteAt byteAt,
                                                    ChangeNumber* const blockSeq, ChangeNumber& seqOut,
                                                    const Stores& stores) {
        ChangeNumber seq = seqOut;  // in a register across the stores
        const auto account = [blockSeq, &seq](std::uint32_t block, std::uint32_t changed) {
            if (changed) {
                seq.n += changed;
                blockSeq[block] = seq;
            }
        };
        std::uint32_t i = 0, carried = 0;
        if (const std::uint32_t into = a & (kBlockOffsets - 1)) {
            // The first block's offsets, and the next block's first ones.
            const std::uint32_t mask = stores(a, byteAt.block(0));
            i = kBlockOffsets - into;
            account(a >> vram::kBlockShift, stores.count(mask & ((1u << i) - 1)));
            carried = stores.count(mask >> i);
        }
        for (; i + kBlockOffsets <= count; i += kBlockOffsets) {
            account((a + i) >> vram::kBlockShift, carried + stores.count(stores(a + i, byteAt.block(i))));
            carried = 0;
        }
        if (const std::uint32_t left = count - i) {
            const std::uint32_t mask = stores(a + count - kBlockOffsets, byteAt.block(count - kBlockOffsets));
            account((a + i) >> vram::kBlockShift, carried + stores.count(mask >> (kBlockOffsets - left)));
        }
        seqOut = seq;
    }

    // Sixteen unchained offsets from window address `at` on take `bytes`,
    // each in the planes of `planes`; a 1 bit for each offset that changed
    // (bit k: offset at + k).
    template <bool kAllPlanes>
    struct Sixteen {
        std::uint32_t* memory;
        __m128i planes;
        std::uint32_t operator()(std::uint32_t at, const std::uint8_t* bytes) const {
            return storeSixteen<kAllPlanes>(memory + at, bytes, planes);
        }
        static std::uint32_t count(std::uint32_t mask) { return changedCount(mask); }
    };

#if defined(DEMO_STORE_AVX2)
    // Unchained runs of 16 offsets or more: eight to a register on the AVX2
    // and AVX-512 paths (set with the path, usePath), else four (SSE2).
    static inline bool avx2_ = false;
    // The same eight offsets to a register.
    template <bool kAllPlanes>
    struct SixteenAvx2 {
        std::uint32_t* memory;
        std::uint32_t planes;
        DEMO_STORE_AVX2 std::uint32_t operator()(std::uint32_t at, const std::uint8_t* bytes) const {
            // The 16 bytes in both halves; each half's four-byte groups from
            // one byte (bytes 0-7 to the first eight offsets, 8-15 to the rest).
            const __m256i in = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
            const __m256i first = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3,  //
                                                   4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
            const __m256i second = _mm256_add_epi8(first, _mm256_set1_epi8(8));
            auto* const cells = reinterpret_cast<__m256i*>(memory + at);
            const __m256i mask = _mm256_set1_epi32(int(planes));
            const auto store = [&](int k, __m256i words) DEMO_STORE_AVX2 {
                const __m256i old = _mm256_loadu_si256(cells + k);
                if constexpr (!kAllPlanes) words = _mm256_blendv_epi8(old, words, mask);
                _mm256_storeu_si256(cells + k, words);
                return std::uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(old, words))));
            };
            const std::uint32_t same = store(0, _mm256_shuffle_epi8(in, first)) | store(1, _mm256_shuffle_epi8(in, second)) << 8;
            return ~same & 0xFFFFu;
        }
        // The number of 1 bits (every processor with AVX2 counts them in one instruction).
        DEMO_STORE_AVX2 static std::uint32_t count(std::uint32_t mask) { return std::uint32_t(__builtin_popcount(mask)); }
    };
    template <bool kAllPlanes, class ByteAt>
    [[gnu::noinline]] DEMO_STORE_AVX2 static void storeUnchainedAvx2(std::uint32_t* memory, ChangeNumber* blockSeq,
                                                                    std::uint32_t planes, std::uint32_t a,
                                                                    std::uint32_t count, ByteAt byteAt,
                                                                    ChangeNumber& seq) {
        numberBlocks(a, count, byteAt, blockSeq, seq, SixteenAvx2<kAllPlanes>{memory, planes});
    }
#endif

    // The 16 unchained offsets from `at` on take `bytes`, each in the planes
    // of `planes`; gives a 1 bit for each offset that changed (bit k: at[k]).
    template <bool kAllPlanes>
    static std::uint32_t storeSixteen(std::uint32_t* at, const std::uint8_t* bytes, __m128i planes) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i lo = _mm_unpacklo_epi8(in, in), hi = _mm_unpackhi_epi8(in, in);
        auto* const cells = reinterpret_cast<__m128i*>(at);
        // Four offsets from cells[k] on take their bytes widened to
        // doublewords; all ones in each that stayed.
        const auto store = [&](int k, __m128i words) {
            const __m128i old = _mm_loadu_si128(cells + k);
            if constexpr (!kAllPlanes) words = _mm_or_si128(_mm_andnot_si128(planes, old), _mm_and_si128(words, planes));
            _mm_storeu_si128(cells + k, words);
            return _mm_cmpeq_epi32(old, words);
        };
        const __m128i same0 = store(0, _mm_unpacklo_epi16(lo, lo)), same1 = store(1, _mm_unpackhi_epi16(lo, lo));
        const __m128i same2 = store(2, _mm_unpacklo_epi16(hi, hi)), same3 = store(3, _mm_unpackhi_epi16(hi, hi));
        const __m128i stayed = _mm_packs_epi16(_mm_packs_epi32(same0, same1), _mm_packs_epi32(same2, same3));
        return ~std::uint32_t(_mm_movemask_epi8(stayed)) & 0xFFFFu;
    }

    // The number of 1 bits of a mask of 16 offsets.
    static std::uint32_t changedCount(std::uint32_t mask) {
        return std::uint32_t(kBitCount[mask & 0xFF]) + kBitCount[mask >> 8];
    }
    static constexpr auto kBitCount = [] {
        std::array<std::uint8_t, 256> t{};
        for (int v = 0; v < 256; ++v) t[std::size_t(v)] = std::uint8_t(std::popcount(unsigned(v)));
        return t;
    }();
#endif

    // Four unchained offsets from `at` on take the bytes of `quad` (the first
    // in its low byte), each in the window's planes; gives how many changed.
    std::uint32_t storeQuad(std::uint32_t* at, std::uint32_t quad) const {
#if defined(__SSE2__)
        __m128i words = _mm_cvtsi32_si128(int(quad));
        words = _mm_unpacklo_epi8(words, words);
        words = _mm_unpacklo_epi16(words, words);
        auto* const cells = reinterpret_cast<__m128i*>(at);
        const __m128i old = _mm_loadu_si128(cells), planes = _mm_set1_epi32(int(planes_));
        words = _mm_or_si128(_mm_andnot_si128(planes, old), _mm_and_si128(words, planes));
        const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(old, words)));
        _mm_storeu_si128(cells, words);
        // The number of 0 bits among the four, from a table of nibbles.
        return std::uint32_t(0x0112122312232334ull >> (4 * same)) & 0xF;
#else
        std::uint32_t changed = 0;
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t word = (at[k] & ~planes_) | (((quad >> (8 * k)) & 0xFF) * 0x01010101u & planes_);
            changed += at[k] != word;
            at[k] = word;
        }
        return changed;
#endif
    }


    // A 1 in each byte of a doubleword that is not 0.
    static std::uint32_t nonZeroBytes(std::uint32_t diff) {
        return ((((diff & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | diff) & 0x80808080u) >> 7;
    }
    // How many bytes of a doubleword are not 0: their 1s summed in the top byte.
    static std::uint32_t changedBytes(std::uint32_t diff) { return (nonZeroBytes(diff) * 0x01010101u) >> 24; }
    // The same for the four doublewords of a block.
    static std::uint32_t changedBytes(std::uint32_t d0, std::uint32_t d1, std::uint32_t d2, std::uint32_t d3) {
        return ((nonZeroBytes(d0) + nonZeroBytes(d1) + nonZeroBytes(d2) + nonZeroBytes(d3)) * 0x01010101u) >> 24;
    }

    // The byte at window address `a`; true when that changed the memory, which
    // then takes the next number after `seq`. The doubleword is written as a
    // whole, never through a byte pointer that could be anything. Single
    // stores are mostly unchained (chain-4 drawing comes in runs): that path
    // is laid out first.
    bool put(std::uint32_t a, std::uint8_t v, ChangeNumber& seq) const {
        std::uint32_t offset, word;
        if (chain4_) [[unlikely]] {
            offset = vram::chain4Offset(a);
            const int shift = 8 * vram::chain4Plane(a);
            word = (memory_[offset] & ~(0xFFu << shift)) | (std::uint32_t(v) << shift);
        } else {
            offset = a;
            word = (memory_[offset] & ~planes_) | (std::uint32_t(v) * 0x01010101u & planes_);
        }
        if (memory_[offset] == word) return false;
        memory_[offset] = word;
        blockSeq_[offset >> vram::kBlockShift] = ++seq;
        return true;
    }

    std::uint32_t size_ = 0;  // the window's size while it is open, else 0
    bool chain4_ = false;
    std::uint32_t planes_ = 0xFFFFFFFFu;  // unchained: the map mask's planes, a byte each
    std::uint32_t* memory_ = nullptr;
    ChangeNumber* blockSeq_ = nullptr;
    ChangeNumber* changeSeq_ = nullptr;
    const Ticks* until_ = &kClosed;
    // The read side: its size while open, else 0; the offset's bits that
    // pick the plane (chain-4: 3, else 0) and the read map.
    std::uint32_t readSize_ = 0;
    std::uint32_t readLanes_ = 0, readPlane_ = 0;
    std::uint32_t* latch_ = nullptr;
};

}  // namespace pc
