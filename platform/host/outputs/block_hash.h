// XXH3-64 (seed 0, the default secret) of a buffer that changes in places:
// the same hash as XXH3_64bits, with each 1024-byte block's part of it kept.
//
// For inputs over 240 bytes XXH3 adds each block's stripes into eight lanes
// (sums of its bytes alone), then scrambles the lanes; the tail's stripes and
// the last 64 bytes are added before the lanes are merged into the hash. Each
// block's sums and the lanes after its scramble are kept: a change costs the
// blocks it touches summed again, and the scrambles from the first of them on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class BlockHash {
public:
    static constexpr std::size_t kBlock = 1024;
    static constexpr std::size_t kMinLength = 241;  // shorter inputs hash another way

    enum class Path : std::uint8_t { Portable, Avx2, Avx512 };
    static bool available(Path path);
    static Path best();

    explicit BlockHash(Path path = best());

    // A buffer of `length` bytes (at least kMinLength), all of it new.
    void reset(std::size_t length);
    // Bytes [first, end) of the buffer changed.
    void changed(std::size_t first, std::size_t end);
    // The hash of the buffer as it stands: the blocks changed since the last
    // hash, and the tail, are read again.
    std::uint64_t hash(const std::uint8_t* data);
    std::size_t length() const { return length_; }

    struct alignas(64) Lanes {
        std::uint64_t v[8];
    };

private:
    Path path_;
    std::size_t length_ = 0;
    std::size_t blocks_ = 0;            // whole blocks before the tail
    std::vector<Lanes> sums_;           // each block's sums...
    std::vector<std::uint8_t> stale_;   // ...but for those marked here
    std::vector<Lanes> chain_;          // the lanes after each block's scramble
    std::size_t chainValid_ = 0;        // blocks whose chain_ entry is current
};

}  // namespace host
