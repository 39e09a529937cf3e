#include "platform/host/outputs/contact_sheet.h"

#include <cstdio>

#include "platform/host/outputs/png.h"
#include "platform/host/view/view_image.h"
#include "platform/rom/rom_data.h"

namespace host {

namespace {

constexpr std::uint8_t kBackground = 40, kInk = 220;

std::string seconds(pc::Ticks t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", double(t) / double(pc::kSecond));
    return text;
}

// Text in the BIOS's 8 x 8 font into an RGB image of width w, clipped to `maxChars`.
void drawText(std::uint8_t* rgb, int w, int x0, int y0, const std::string& text, int maxChars) {
    for (int i = 0; i < int(text.size()) && i < maxChars; ++i) {
        const unsigned char* glyph = kVgaFont8x8 + 8 * static_cast<unsigned char>(text[std::size_t(i)]);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (glyph[y] & (0x80 >> x)) {
                    std::uint8_t* p = rgb + (std::size_t(y0 + y) * w + std::size_t(x0 + 8 * i + x)) * 3;
                    p[0] = p[1] = p[2] = kInk;
                }
    }
}

}  // namespace

void ContactSheet::offer(const pc::Frame& f) {
    if (f.end <= next_) return;  // on screen before the sampling time
    add(f.rgb, f.width, f.height, seconds(next_));
    while (next_ < f.end) next_ += interval_;
}

void ContactSheet::take(const std::uint8_t* rgb, int width, int height, pc::Ticks at, bool textScreen) {
    add(rgb, width, height, seconds(at) + (textScreen ? " end: text screen" : " end"));
}

void ContactSheet::add(const std::uint8_t* rgb, int width, int height, std::string label) {
    if (width <= 0 || height <= 0) return;
    ViewImage view(kCellW, kCellH);
    view.draw(rgb, width, height);
    cells_.push_back({view.rgb(), std::move(label)});
}

bool ContactSheet::save(const std::string& path, std::string& error) const {
    const int n = int(cells_.size());
    if (n == 0) {
        error = "no frames for the contact sheet";
        return false;
    }
    const int cols = n < kColumns ? n : kColumns;
    const int rows = (n + kColumns - 1) / kColumns;
    const int rowH = kCellH + kLabelH;
    const int w = cols * kCellW + (cols + 1) * kGap;
    const int h = rows * rowH + (rows + 1) * kGap;
    std::vector<std::uint8_t> sheet(std::size_t(w) * h * 3, kBackground);
    for (int i = 0; i < n; ++i) {
        const int ox = kGap + (i % kColumns) * (kCellW + kGap);
        const int oy = kGap + (i / kColumns) * (rowH + kGap);
        const Cell& cell = cells_[std::size_t(i)];
        for (int y = 0; y < kCellH; ++y) {
            const std::uint8_t* s = cell.rgb.data() + std::size_t(y) * kCellW * 3;
            std::copy(s, s + kCellW * 3, sheet.data() + (std::size_t(oy + y) * w + ox) * 3);
        }
        drawText(sheet.data(), w, ox, oy + kCellH + 2, cell.label, kCellW / 8);
    }
    return writePng(path, sheet.data(), w, h, error);
}

}  // namespace host
