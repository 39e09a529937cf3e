// The pixels of a 256-colour row: each byte of the card's memory an index into
// the DAC, each pixel three bytes of RGB. The widest vector unit the processor
// has does the look-ups (AVX-512 byte permutes, AVX2 gathers, or one pixel at
// a time); every path gives the same bytes.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

class RowPaint256 {
public:
    enum class Path : std::uint8_t { Portable, Avx2, Avx512 };
    static bool available(Path path);
    static Path best();

    explicit RowPaint256(Path path = best());

    // The colours: entry i & mask of `rgb` (R, G, B in bytes 0-2) for each
    // index i. Called again whenever either changes.
    void setPalette(const std::uint32_t* rgb, std::uint8_t mask);
    // out[3i..3i+2] = the colour of index[i], for i < count; nothing past
    // out + 3 * count is written. True when any of those bytes changed.
    bool paint(const std::uint8_t* index, int count, std::uint8_t* out) const;

private:
    Path path_;
    alignas(64) std::array<std::uint32_t, 256> colour_{};
    // The same as three tables of 256 bytes (R, G, B), for the byte permutes.
    [[maybe_unused]] alignas(64) std::array<std::uint8_t, 768> planar_{};
};

}  // namespace pc
