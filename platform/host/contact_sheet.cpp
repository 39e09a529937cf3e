/*
 * Samples frames into fixed-size RGB cells and pastes them into one sheet on saving. offer applies
 * the sampling clock and passes the frame to take, which copies the pixels, so the caller's buffer
 * is not needed afterwards.
 */
#include "platform/host/contact_sheet.h"

#include "platform/host/png.h"

namespace host {

void ContactSheet::offer(const pc::Frame& f) {
    if (f.end < next_) return;
    take(f.rgb, f.width, f.height);
    while (next_ <= f.end) next_ += interval_;
}

void ContactSheet::take(const std::uint8_t* rgb, int width, int height) {
    if (width <= 0 || height <= 0) return;
    std::vector<std::uint8_t> cell(std::size_t(kCellW) * kCellH * 3);
    for (int y = 0; y < kCellH; ++y) {
        // Nearest-neighbour sampling, rounded down: with height 400, row 1 reads source row 3 and
        // row 119 reads 396, so the index stays below the height.
        const int sy = y * height / kCellH;
        for (int x = 0; x < kCellW; ++x) {
            const int sx = x * width / kCellW;
            const std::uint8_t* s = rgb + (std::size_t(sy) * width + sx) * 3;
            std::uint8_t* d = cell.data() + (std::size_t(y) * kCellW + x) * 3;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
    cells_.push_back(std::move(cell));
}

bool ContactSheet::save(const std::string& path, std::string& error) const {
    const int n = int(cells_.size());
    if (n == 0) {
        error = "no frames for the contact sheet";
        return false;
    }
    // Fewer cells than a full row narrow the sheet. Seven cells give 6 columns and 2 rows, 988 by
    // 252 pixels with the gaps, and the seventh starts at x 4, y 128.
    const int cols = n < kColumns ? n : kColumns;
    const int rows = (n + kColumns - 1) / kColumns;
    const int w = cols * kCellW + (cols + 1) * kGap;
    const int h = rows * kCellH + (rows + 1) * kGap;
    std::vector<std::uint8_t> sheet(std::size_t(w) * h * 3, 40);
    for (int i = 0; i < n; ++i) {
        const int ox = kGap + (i % kColumns) * (kCellW + kGap);
        const int oy = kGap + (i / kColumns) * (kCellH + kGap);
        for (int y = 0; y < kCellH; ++y) {
            const std::uint8_t* s = cells_[std::size_t(i)].data() + std::size_t(y) * kCellW * 3;
            std::copy(s, s + kCellW * 3, sheet.data() + (std::size_t(oy + y) * w + ox) * 3);
        }
    }
    return writePng(path, sheet.data(), w, h, error);
}

}  // namespace host
