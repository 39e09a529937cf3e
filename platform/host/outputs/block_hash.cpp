/*
 * Computes the XXH3-64 hash of a long buffer repeatedly, redoing only the work that changes have
 * spoiled. A block's lane sums start from zero and depend on its bytes alone, so they can be
 * cached; the lanes after a block depend on all before it, so they form a chain rerun from the
 * first changed block. reset marks everything stale, changed marks blocks and shortens the valid
 * chain, and hash has a run function bring both up to date, then adds the tail and merges. The
 * portable, AVX2 and AVX-512 versions do the same arithmetic modulo 2^64, so the path never alters
 * the hash.
 */
#include "platform/host/outputs/block_hash.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#define DEMO_BLOCK_HASH_X86 1
#include "platform/cpu_features.h"
#endif

namespace host {

namespace {

using Lanes = BlockHash::Lanes;

// The 32-bit primes are held in 64 bits so that products with the lanes keep all 64 bits.
constexpr std::uint64_t kPrime32_1 = 0x9E3779B1u;
constexpr std::uint64_t kPrime32_2 = 0x85EBCA77u;
constexpr std::uint64_t kPrime32_3 = 0xC2B2AE3Du;
constexpr std::uint64_t kPrime64_1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t kPrime64_2 = 0xC2B2AE3D27D4EB4Fu;
constexpr std::uint64_t kPrime64_3 = 0x165667B19E3779F9u;
constexpr std::uint64_t kPrime64_4 = 0x85EBCA77C2B2AE63u;
constexpr std::uint64_t kPrime64_5 = 0x27D4EB2F165667C5u;

constexpr std::size_t kStripe = 64;
// 16 stripes of 64 bytes must equal BlockHash::kBlock. The key moves 8 bytes a stripe, so the last
// stripe of a block reads secret bytes 120 to 183, inside the 192.
constexpr std::size_t kStripesPerBlock = 16;
constexpr std::size_t kSecretSize = 192;
constexpr std::size_t kScrambleAt = kSecretSize - kStripe;   // the scramble's key
// 185 - 64 = 121, not a multiple of 8, so the last stripe's key differs from that of every
// ordinary stripe.
constexpr std::size_t kLastStripeAt = kScrambleAt - 7;       // the last stripe's key
constexpr std::size_t kMergeAt = 11;                         // the merge's keys

// XXH3's default secret.
alignas(64) constexpr std::uint8_t kSecret[kSecretSize] = {
    0xb8, 0xfe, 0x6c, 0x39, 0x23, 0xa4, 0x4b, 0xbe, 0x7c, 0x01, 0x81, 0x2c, 0xf7, 0x21, 0xad, 0x1c,
    0xde, 0xd4, 0x6d, 0xe9, 0x83, 0x90, 0x97, 0xdb, 0x72, 0x40, 0xa4, 0xa4, 0xb7, 0xb3, 0x67, 0x1f,
    0xcb, 0x79, 0xe6, 0x4e, 0xcc, 0xc0, 0xe5, 0x78, 0x82, 0x5a, 0xd0, 0x7d, 0xcc, 0xff, 0x72, 0x21,
    0xb8, 0x08, 0x46, 0x74, 0xf7, 0x43, 0x24, 0x8e, 0xe0, 0x35, 0x90, 0xe6, 0x81, 0x3a, 0x26, 0x4c,
    0x3c, 0x28, 0x52, 0xbb, 0x91, 0xc3, 0x00, 0xcb, 0x88, 0xd0, 0x65, 0x8b, 0x1b, 0x53, 0x2e, 0xa3,
    0x71, 0x64, 0x48, 0x97, 0xa2, 0x0d, 0xf9, 0x4e, 0x38, 0x19, 0xef, 0x46, 0xa9, 0xde, 0xac, 0xd8,
    0xa8, 0xfa, 0x76, 0x3f, 0xe3, 0x9c, 0x34, 0x3f, 0xf9, 0xdc, 0xbb, 0xc7, 0xc7, 0x0b, 0x4f, 0x1d,
    0x8a, 0x51, 0xe0, 0x4b, 0xcd, 0xb4, 0x59, 0x31, 0xc8, 0x9f, 0x7e, 0xc9, 0xd9, 0x78, 0x73, 0x64,
    0xea, 0xc5, 0xac, 0x83, 0x34, 0xd3, 0xeb, 0xc3, 0xc5, 0x81, 0xa0, 0xff, 0xfa, 0x13, 0x63, 0xeb,
    0x17, 0x0d, 0xdd, 0x51, 0xb7, 0xf0, 0xda, 0x49, 0xd3, 0x16, 0x55, 0x26, 0x29, 0xd4, 0x68, 0x9e,
    0x2b, 0x16, 0xbe, 0x58, 0x7d, 0x47, 0xa1, 0xfc, 0x8f, 0xf8, 0xb8, 0xd1, 0x7a, 0xd0, 0x31, 0xce,
    0x45, 0xcb, 0x3a, 0x8f, 0x95, 0x16, 0x04, 0x28, 0xaf, 0xd7, 0xfb, 0xca, 0xbb, 0x4b, 0x40, 0x7e,
};

// The lanes before the first block, used wherever there is no earlier chain entry. Their order is
// part of the hash.
constexpr Lanes kInitLanes = {{kPrime32_3, kPrime64_1, kPrime64_2, kPrime64_3, kPrime64_4, kPrime32_2, kPrime64_5,
                               kPrime32_1}};

// Goes through memcpy because p need not be aligned: the merge reads the secret from offset 11,
// the last stripe from 121.
std::uint64_t read64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;  // little-endian: x86-64 and WebAssembly
}

// Adds `stripes` stripes of 64 bytes at `in` to `acc`, stripe s keyed by the
// secret from `key` + 8 s: lane i^1 takes the data's lane i, lane i the
// product of the halves of the data's lane i xor the key's.
void addStripesPortable(Lanes& acc, const std::uint8_t* in, std::size_t stripes, const std::uint8_t* key) {
    // The data advances 64 bytes a stripe but the key only 8, so successive keys overlap.
    for (std::size_t s = 0; s < stripes; ++s, in += kStripe, key += 8)
        for (int i = 0; i < 8; ++i) {
            const std::uint64_t data = read64(in + 8 * i);
            const std::uint64_t dk = data ^ read64(key + 8 * i);
            acc.v[i ^ 1] += data;
            // Both halves are below 2^32, so the product fits in 64 bits: dk = 0x0000000300000005
            // adds 3 * 5 = 15. Only the sum wraps, which the hash expects.
            acc.v[i] += (dk & 0xFFFFFFFFu) * (dk >> 32);
        }
}

// Unlike the stripe sums this is not additive, so a changed block cannot be patched into later
// chain entries by adding a difference; every scramble after it has to run again.
void scramble(Lanes& acc) {
    for (int i = 0; i < 8; ++i) {
        std::uint64_t a = acc.v[i];
        a ^= a >> 47;
        a ^= read64(kSecret + kScrambleAt + 8 * i);
        acc.v[i] = a * kPrime32_1;
    }
}

// From block `first` to `end`: the sums of the blocks marked stale taken
// again, and the lanes after each block (those before `first` plus its sums,
// scrambled, and so on).
void runPortable(const std::uint8_t* data, Lanes* sums, std::uint8_t* stale, Lanes* chain, std::size_t first,
                 std::size_t end) {
    // A copy, so the entry before `first` stays as it is. That entry must be current; blocks
    // before `first` are not looked at, even if marked stale.
    Lanes acc = first ? chain[first - 1] : kInitLanes;
    for (std::size_t b = first; b < end; ++b) {
        if (stale[b]) {
            // Summed from zero rather than from acc: wrapping addition gives the same lanes in
            // either order, and the sums stay valid when earlier blocks change.
            sums[b] = Lanes{};
            addStripesPortable(sums[b], data + b * BlockHash::kBlock, kStripesPerBlock, kSecret);
            stale[b] = 0;
        }
        for (int i = 0; i < 8; ++i) acc.v[i] += sums[b].v[i];
        scramble(acc);
        chain[b] = acc;
    }
}

// Xors the two halves of the full 128-bit product, so the high bits count too: 2^63 * 4 = 2^65 has
// low half 0 and high half 2, and gives 2.
std::uint64_t fold128(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return std::uint64_t(p) ^ std::uint64_t(p >> 64);
}

// Folds the eight lanes in four pairs, each xored with 16 bytes of secret, onto a start taken from
// the length. The closing shifts and the odd multiplier can each be undone, so they mix the bits
// without making two different sums equal.
std::uint64_t merge(const Lanes& acc, std::size_t length) {
    std::uint64_t h = std::uint64_t(length) * kPrime64_1;
    for (int i = 0; i < 4; ++i)
        h += fold128(acc.v[2 * i] ^ read64(kSecret + kMergeAt + 16 * i),
                     acc.v[2 * i + 1] ^ read64(kSecret + kMergeAt + 16 * i + 8));
    h ^= h >> 37;
    h *= 0x165667919E3779F9u;
    h ^= h >> 32;
    return h;
}

#ifdef DEMO_BLOCK_HASH_X86

// Lets single functions use these instructions while the rest of the file is built for the
// baseline CPU. Helpers inlined into them carry the same attribute, and callers must have checked
// available() first.
#define DEMO_AVX2 __attribute__((target("avx2")))
#define DEMO_AVX512 __attribute__((target("avx512f,avx512dq")))

// addStripesPortable with lanes 0 to 3 in a0 and 4 to 7 in a1. The aligned loads and stores rely
// on Lanes being alignas(64); data and key may lie anywhere.
DEMO_AVX2 void addStripesAvx2(Lanes& acc, const std::uint8_t* in, std::size_t stripes, const std::uint8_t* key) {
    __m256i a0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(acc.v));
    __m256i a1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(acc.v + 4));
    for (std::size_t s = 0; s < stripes; ++s, in += kStripe, key += 8) {
        const __m256i d0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i d1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
        const __m256i k0 = _mm256_xor_si256(d0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key)));
        const __m256i k1 = _mm256_xor_si256(d1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key + 32)));
        // mul_epu32 multiplies only the low 32 bits of each lane, so the shift brings the high
        // half down to be the other factor.
        const __m256i p0 = _mm256_mul_epu32(k0, _mm256_srli_epi64(k0, 32));
        const __m256i p1 = _mm256_mul_epu32(k1, _mm256_srli_epi64(k1, 32));
        // The shuffle swaps neighbouring 64-bit lanes, which is the portable code's i ^ 1.
        a0 = _mm256_add_epi64(a0, _mm256_add_epi64(p0, _mm256_shuffle_epi32(d0, _MM_SHUFFLE(1, 0, 3, 2))));
        a1 = _mm256_add_epi64(a1, _mm256_add_epi64(p1, _mm256_shuffle_epi32(d1, _MM_SHUFFLE(1, 0, 3, 2))));
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(acc.v), a0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(acc.v + 4), a1);
}

// AVX2 has no 64-bit low multiply, so the product is built from halves: x * prime = low * prime +
// ((high * prime) << 32). Two terms are enough because prime is below 2^32.
DEMO_AVX2 inline __m256i scrambleAvx2(__m256i a, __m256i key, __m256i prime) {
    const __m256i x = _mm256_xor_si256(_mm256_xor_si256(a, _mm256_srli_epi64(a, 47)), key);
    const __m256i lo = _mm256_mul_epu32(x, prime);
    const __m256i hi = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), prime);
    return _mm256_add_epi64(lo, _mm256_slli_epi64(hi, 32));
}

DEMO_AVX2 inline void stripeAvx2(const std::uint8_t* in, const std::uint8_t* key, __m256i& a0, __m256i& a1) {
    const __m256i d0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i d1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
    const __m256i k0 = _mm256_xor_si256(d0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key)));
    const __m256i k1 = _mm256_xor_si256(d1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key + 32)));
    a0 = _mm256_add_epi64(a0, _mm256_add_epi64(_mm256_mul_epu32(k0, _mm256_srli_epi64(k0, 32)),
                                               _mm256_shuffle_epi32(d0, _MM_SHUFFLE(1, 0, 3, 2))));
    a1 = _mm256_add_epi64(a1, _mm256_add_epi64(_mm256_mul_epu32(k1, _mm256_srli_epi64(k1, 32)),
                                               _mm256_shuffle_epi32(d1, _MM_SHUFFLE(1, 0, 3, 2))));
}

// A block's sums, the even and the odd stripes in two pairs of registers.
DEMO_AVX2 inline void sumBlockAvx2(const std::uint8_t* in, __m256i& s0, __m256i& s1) {
    // Two independent running sums let each addition wait on the one two stripes back, not on the
    // one just before; adding them at the end gives the same total.
    __m256i e0 = _mm256_setzero_si256(), e1 = e0, o0 = e0, o1 = e0;
    for (std::size_t s = 0; s < kStripesPerBlock; s += 2) {
        stripeAvx2(in + s * kStripe, kSecret + 8 * s, e0, e1);
        stripeAvx2(in + (s + 1) * kStripe, kSecret + 8 * (s + 1), o0, o1);
    }
    s0 = _mm256_add_epi64(e0, o0);
    s1 = _mm256_add_epi64(e1, o1);
}

DEMO_AVX2 void runAvx2(const std::uint8_t* data, Lanes* sums, std::uint8_t* stale, Lanes* chain, std::size_t first,
                       std::size_t end) {
    // Read into registers before the loop stores anything; the stores begin at chain[first], so
    // this entry is not overwritten.
    const Lanes& from = first ? chain[first - 1] : kInitLanes;
    __m256i a0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(from.v));
    __m256i a1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(from.v + 4));
    const __m256i key0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kSecret + kScrambleAt));
    const __m256i key1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kSecret + kScrambleAt + 32));
    const __m256i prime = _mm256_set1_epi64x(std::int64_t(kPrime32_1));
    for (std::size_t b = first; b < end; ++b) {
        __m256i s0, s1;
        // Fresh sums are stored for later runs and also used straight from the registers; a block
        // not marked is never read from data.
        if (stale[b]) {
            sumBlockAvx2(data + b * BlockHash::kBlock, s0, s1);
            _mm256_store_si256(reinterpret_cast<__m256i*>(sums[b].v), s0);
            _mm256_store_si256(reinterpret_cast<__m256i*>(sums[b].v + 4), s1);
            stale[b] = 0;
        } else {
            s0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(sums[b].v));
            s1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(sums[b].v + 4));
        }
        a0 = scrambleAvx2(_mm256_add_epi64(a0, s0), key0, prime);
        a1 = scrambleAvx2(_mm256_add_epi64(a1, s1), key1, prime);
        _mm256_store_si256(reinterpret_cast<__m256i*>(chain[b].v), a0);
        _mm256_store_si256(reinterpret_cast<__m256i*>(chain[b].v + 4), a1);
    }
}

// GCC 12 takes the undefined first operand of the unmasked AVX-512 shifts for
// an uninitialised value.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// addStripesAvx2 with all eight lanes in one register; _MM_PERM_BADC is the same swap of
// neighbouring lanes.
DEMO_AVX512 void addStripesAvx512(Lanes& acc, const std::uint8_t* in, std::size_t stripes, const std::uint8_t* key) {
    __m512i a = _mm512_load_si512(acc.v);
    for (std::size_t s = 0; s < stripes; ++s, in += kStripe, key += 8) {
        const __m512i d = _mm512_loadu_si512(in);
        const __m512i k = _mm512_xor_si512(d, _mm512_loadu_si512(key));
        const __m512i p = _mm512_mul_epu32(k, _mm512_srli_epi64(k, 32));
        a = _mm512_add_epi64(a, _mm512_add_epi64(p, _mm512_shuffle_epi32(d, _MM_PERM_BADC)));
    }
    _mm512_store_si512(acc.v, a);
}

DEMO_AVX512 inline __m512i stripeAvx512(const std::uint8_t* in, const std::uint8_t* key) {
    const __m512i d = _mm512_loadu_si512(in);
    const __m512i k = _mm512_xor_si512(d, _mm512_loadu_si512(key));
    return _mm512_add_epi64(_mm512_mul_epu32(k, _mm512_srli_epi64(k, 32)), _mm512_shuffle_epi32(d, _MM_PERM_BADC));
}

// A block's sums, the even and the odd stripes in two registers.
DEMO_AVX512 inline __m512i sumBlockAvx512(const std::uint8_t* in) {
    __m512i even = _mm512_setzero_si512(), odd = _mm512_setzero_si512();
    for (std::size_t s = 0; s < kStripesPerBlock; s += 2) {
        even = _mm512_add_epi64(even, stripeAvx512(in + s * kStripe, kSecret + 8 * s));
        odd = _mm512_add_epi64(odd, stripeAvx512(in + (s + 1) * kStripe, kSecret + 8 * (s + 1)));
    }
    return _mm512_add_epi64(even, odd);
}

// The scramble in two steps: the three-way xor in one instruction, the
// product of 64-bit lanes in another.
DEMO_AVX512 void runAvx512(const std::uint8_t* data, Lanes* sums, std::uint8_t* stale, Lanes* chain,
                           std::size_t first, std::size_t end) {
    __m512i a = _mm512_load_si512((first ? chain[first - 1] : kInitLanes).v);
    const __m512i key = _mm512_loadu_si512(kSecret + kScrambleAt);
    const __m512i prime = _mm512_set1_epi64(std::int64_t(kPrime32_1));
    for (std::size_t b = first; b < end; ++b) {
        __m512i s;
        if (stale[b]) {
            s = sumBlockAvx512(data + b * BlockHash::kBlock);
            _mm512_store_si512(sums[b].v, s);
            stale[b] = 0;
        } else {
            s = _mm512_load_si512(sums[b].v);
        }
        a = _mm512_add_epi64(a, s);
        // 0x96 is the truth table of a three-input xor. The 64-bit mullo needs AVX-512DQ, which is
        // why available() asks for more than the F set.
        a = _mm512_mullo_epi64(_mm512_ternarylogic_epi64(a, _mm512_srli_epi64(a, 47), key, 0x96), prime);
        _mm512_store_si512(chain[b].v, a);
    }
}

#pragma GCC diagnostic pop

#endif  // DEMO_BLOCK_HASH_X86

using AddStripes = void (*)(Lanes&, const std::uint8_t*, std::size_t, const std::uint8_t*);
using Run = void (*)(const std::uint8_t*, Lanes*, std::uint8_t*, Lanes*, std::size_t, std::size_t);

// A path not built in falls to the portable version. This and runOf may be mixed freely, since all
// versions give equal lanes.
AddStripes addStripesOf(BlockHash::Path p) {
    switch (p) {
#ifdef DEMO_BLOCK_HASH_X86
        case BlockHash::Path::Avx512: return addStripesAvx512;
        case BlockHash::Path::Avx2: return addStripesAvx2;
#endif
        default: return addStripesPortable;
    }
}

Run runOf(BlockHash::Path p) {
    switch (p) {
#ifdef DEMO_BLOCK_HASH_X86
        case BlockHash::Path::Avx512: return runAvx512;
        case BlockHash::Path::Avx2: return runAvx2;
#endif
        default: return runPortable;
    }
}

}  // namespace

// Asks both whether the path was compiled in and whether this CPU runs it; off x86-64 the vector
// paths reach the default and are refused.
bool BlockHash::available(Path path) {
    switch (path) {
        case Path::Portable:
            return true;
#ifdef DEMO_BLOCK_HASH_X86
        case Path::Avx2:
            return pc::cpu::avx2();
        case Path::Avx512:
            return pc::cpu::avx512f() && pc::cpu::avx512dq();
#endif
        default:
            return false;
    }
}

BlockHash::Path BlockHash::best() {
    if (available(Path::Avx512)) return Path::Avx512;
    if (available(Path::Avx2)) return Path::Avx2;
    return Path::Portable;
}

// An unavailable path becomes Portable, not the next best one, so the functions picked later can
// run on this CPU.
BlockHash::BlockHash(Path path) : path_(available(path) ? path : Path::Portable) {}

void BlockHash::reset(std::size_t length) {
    length_ = length;
    // The - 1 leaves at least one byte to the tail, as XXH3 does not scramble after a final full
    // block: 2048 bytes make one block and a tail of 1024.
    blocks_ = (length_ - 1) / kBlock;
    sums_.resize(blocks_);
    chain_.resize(blocks_);
    // resize may keep old sums and chain entries; with every block stale and no chain valid, none
    // is read before it is rewritten.
    stale_.assign(blocks_, 1);
    chainValid_ = 0;
}

void BlockHash::changed(std::size_t first, std::size_t end) {
    end = std::min(end, length_);
    if (first >= end) return;
    // Bytes [1000, 1030) touch blocks 0 and 1: from = 0, to = 1029 / 1024 + 1 = 2. A change wholly
    // in the tail marks nothing, as hash reads the tail each time.
    const std::size_t from = first / kBlock, to = std::min(blocks_, (end - 1) / kBlock + 1);
    for (std::size_t b = from; b < to; ++b) stale_[b] = 1;
    // The minimum keeps the earliest change when several come before one hash, so no stale block
    // ever lies below chainValid_.
    chainValid_ = std::min(chainValid_, from);
}

// Trusts the cache for whole blocks: a write there that was not reported through changed() leaves
// the old hash contribution in place.
std::uint64_t BlockHash::hash(const std::uint8_t* data) {
    if (chainValid_ < blocks_) runOf(path_)(data, sums_.data(), stale_.data(), chain_.data(), chainValid_, blocks_);
    chainValid_ = blocks_;
    // A copy, so adding the tail leaves the cached chain as it was for the next call.
    Lanes acc = blocks_ ? chain_[blocks_ - 1] : kInitLanes;
    // The tail: its whole stripes but the last, then the last 64 bytes.
    const std::size_t tail = blocks_ * kBlock;
    const AddStripes add = addStripesOf(path_);
    // For 3000 bytes the tail starts at 2048 and (2999 - 2048) / 64 = 14 stripes reach 2944; the
    // last 64 bytes start at 2936 and overlap them by 8. The count is at most 15, so the keys stay
    // within the secret.
    add(acc, data + tail, (length_ - 1 - tail) / kStripe, kSecret);
    add(acc, data + length_ - kStripe, 1, kSecret + kLastStripeAt);
    return merge(acc, length_);
}

}  // namespace host
