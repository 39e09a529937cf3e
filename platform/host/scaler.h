// The sharp scale of a frame into the window's 4:3 area: nearest-neighbour at
// whole factors, then a smooth (linear) scale for the rest, done in one pass.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/view.h"

namespace host {

class Scaler {
public:
    // Output rows first..end-1 (none when end is 0).
    struct Span {
        int first = 0, end = 0;
    };
    // Scales an RGB24 frame of fw x fh into `out` (XRGB8888, `pitch` bytes a row)
    // of ow x oh pixels. With `rowsChanged` (a flag per frame row) only the output
    // rows made from changed frame rows are drawn; `out` keeps the others from
    // the call before, which must have had the same sizes.
    Span scale(const std::uint8_t* rgb, int fw, int fh, std::uint32_t* out, int pitch, int ow, int oh,
               const std::uint8_t* rowsChanged = nullptr);

private:
    struct Tap {
        std::int32_t a, b;  // source pixels
        std::uint32_t w;    // weight of b, 0-256
    };
    static void makeTaps(std::vector<Tap>& taps, int source, int factor, int out);
    const std::uint32_t* scaledRow(int row);

    int fw_ = 0, fh_ = 0, ow_ = 0, oh_ = 0;
    std::vector<Tap> xTaps_, yTaps_;
    std::vector<std::uint16_t> xWeights_;  // the weight of each output byte's second tap
    std::vector<std::uint32_t> native_;
    std::vector<std::uint32_t> gatherA_, gatherB_;
    std::vector<std::uint32_t> rows_[2];
    int rowOf_[2] = {-1, -1};
};

}  // namespace host
