// The sharp scale of a frame into the window's 4:3 area: nearest-neighbour at
// whole factors, then a smooth (linear) scale for the rest, done in one pass.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/view/view.h"

namespace host {

class Scaler {
public:
    // The pixel loops: plain C++ (any machine), or SSE2 and AVX2 on x86-64.
    // Every path gives the same bytes.
    enum class Path { Portable, Sse2, Avx2 };
    static bool available(Path path);
    static Path best();

    // Output rows first..end-1 (none when end is 0).
    struct Span {
        int first = 0, end = 0;
    };
    explicit Scaler(Path path = best()) : path_(path) {}

    // Told of output rows as soon as they are drawn: first..end-1, in order.
    struct RowSink {
        virtual void rows(int first, int end) = 0;

    protected:
        ~RowSink() = default;
    };

    // Scales an RGB24 frame of fw x fh into `out` (XRGB8888, `pitch` bytes a row)
    // of ow x oh pixels. With `rowsChanged` (a flag per frame row) only the output
    // rows made from changed frame rows are drawn; `out` keeps the others from
    // the call before, which must have had the same sizes. With a `sink`, each
    // row drawn is handed to it at once, still in the cache (without one the
    // rows are stored past it, for a display to read).
    Span scale(const std::uint8_t* rgb, int fw, int fh, std::uint32_t* out, int pitch, int ow, int oh,
               const std::uint8_t* rowsChanged = nullptr, RowSink* sink = nullptr);

    // After scale(): output row y is the same as row y - 1 by the way both are
    // made (the same frame rows, or rows equal to them, at the same weight).
    bool repeatsAbove(int y) const;

private:
    struct Tap {
        std::int32_t a, b;  // source pixels
        std::uint32_t w;    // weight of b, 0-256
    };
    static void makeTaps(std::vector<Tap>& taps, int source, int factor, int out);
    void setGeometry(int fw, int fh, int ow, int oh);
    void scaleRow(const std::uint8_t* rgb, int row);

    Path path_;
    int fw_ = 0, fh_ = 0, ow_ = 0, oh_ = 0;
    std::vector<Tap> yTaps_;
    // Across, output pixel x mixes frame pixels first[x] and first[x] + 1 with
    // weight w (0 where both taps are one pixel).
    std::vector<std::int32_t> xFirst_;
    std::vector<std::uint16_t> xWeights_;  // w for each output byte
    std::vector<std::uint8_t> xNear_;  // per block of the path's width: where its taps lie (scaler.cpp)
    int block_ = 1;
    bool copyAcross_ = false;  // whole factors across: every output pixel one frame pixel
    std::vector<std::uint32_t> native_;  // the frame row being scaled, in XRGB, padded
    std::vector<std::uint32_t> across_;  // every frame row scaled across: fh x ow
    std::vector<std::uint8_t> same_;     // per frame row: equal to the row above
    std::vector<std::int32_t> equal_;    // per frame row: the first of the equal rows it ends
};

}  // namespace host
