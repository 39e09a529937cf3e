// A frame as a viewer sees it: the mode's picture in the 4:3 area of a view of
// w x h pixels, scaled as the window scales it (whole-number enlargement, then
// smooth to the aspect), black bars where the view is not 4:3.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/view/scaler.h"
#include "platform/host/view/view.h"

namespace host {

class ViewImage {
public:
    // `background`: the bars, as the pixels are packed (black by default).
    ViewImage(int width, int height, std::uint32_t background = 0);
    int width() const { return w_; }
    int height() const { return h_; }

    // Draws a frame of fw x fh RGB24; with `rowsChanged` (a flag per frame row)
    // only what those rows make is drawn again, as long as the frame's size
    // stays. The result: w x h pixels, XRGB8888 (bytes B, G, R, 0 in memory).
    // With a `sink`, each view row drawn is handed to it at once (view rows,
    // in order; the bars are not among them).
    const std::uint32_t* draw(const std::uint8_t* rgb, int fw, int fh, const std::uint8_t* rowsChanged = nullptr,
                              Scaler::RowSink* sink = nullptr);
    const std::uint32_t* pixels() const { return pixels_.data(); }
    // The rows of the view the last drawing made again: first..end-1 (none
    // when end is 0); every row after a change of size.
    Scaler::Span drawnRows() const { return drawn_; }
    // View row y is the same as row y - 1 by the way the last drawing made
    // both (rows of the picture only; false where it cannot tell).
    bool repeatsAbove(int y) const { return y > area_.y && scaler_.repeatsAbove(y - area_.y); }
    // The last drawing as RGB24.
    std::vector<std::uint8_t> rgb() const;

private:
    int w_, h_;
    Rect area_;
    Scaler scaler_;
    std::vector<std::uint32_t> pixels_;
    int fw_ = 0, fh_ = 0;
    Scaler::Span drawn_;
};

// A frame as a viewer sees it, as PNG; false with a message on failure.
bool writeViewPng(const std::string& path, const std::uint8_t* rgb, int fw, int fh, int width, int height,
                  std::string& error);

}  // namespace host
