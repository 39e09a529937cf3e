/*
 * Keeps a window-sized XRGB picture and scales frames into its 4:3 area. The background is filled
 * in once, at construction; draw() writes inside the area, so the bars keep that colour. Pixels
 * persist between draws, which lets unchanged rows be skipped, while writeViewPng() draws one
 * frame whole into a fresh view.
 */
#include "platform/host/view/view_image.h"

#include <optional>

#include "platform/host/view/png.h"

namespace host {

ViewImage::ViewImage(int width, int height, std::uint32_t background)
    : w_(width), h_(height), area_(letterbox(width, height)), pixels_(std::size_t(width) * height, background) {}

namespace {

// The scaler's rows, which count from the top of the area, as view rows.
struct AreaRows final : Scaler::RowSink {
    AreaRows(Scaler::RowSink& view, int top) : view(view), top(top) {}
    void rows(int first, int end) override { view.rows(top + first, top + end); }
    Scaler::RowSink& view;
    int top;
};

}  // namespace

const std::uint32_t* ViewImage::draw(const std::uint8_t* rgb, int fw, int fh, const std::uint8_t* rowsChanged,
                                     Scaler::RowSink* sink) {
    // Flags compare with the last frame drawn, so a new size voids them; the null also makes
    // drawn_ cover the whole view below.
    if (fw != fw_ || fh != fh_) rowsChanged = nullptr;
    fw_ = fw;
    fh_ = fh;
    drawn_ = {};
    if (area_.w > 0 && area_.h > 0) {
        std::optional<AreaRows> area;
        // In a 640 x 500 view the area starts at y 10, so scaler row 0 reaches the sink as row 10.
        if (sink) area.emplace(*sink, area_.y);
        const Scaler::Span span = scaler_.scale(rgb, fw, fh, pixels_.data() + std::size_t(area_.y) * w_ + area_.x,
                                                w_ * 4, area_.w, area_.h, rowsChanged, area ? &*area : nullptr);
        // An end of 0 means no row was drawn, and drawn_ stays empty.
        if (span.end > 0) drawn_ = {area_.y + span.first, area_.y + span.end};
    }
    // Drawn whole, the bars count as drawn too.
    if (!rowsChanged) drawn_ = {0, h_};
    return pixels_.data();
}

std::vector<std::uint8_t> ViewImage::rgb() const {
    std::vector<std::uint8_t> out(pixels_.size() * 3);
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
        const std::uint32_t p = pixels_[i];
        out[3 * i] = std::uint8_t(p >> 16);
        out[3 * i + 1] = std::uint8_t(p >> 8);
        out[3 * i + 2] = std::uint8_t(p);
    }
    return out;
}

bool writeViewPng(const std::string& path, const std::uint8_t* rgb, int fw, int fh, int width, int height,
                  std::string& error) {
    ViewImage view(width, height);
    view.draw(rgb, fw, fh);
    const std::vector<std::uint8_t> out = view.rgb();
    return writePng(path, out.data(), width, height, error);
}

}  // namespace host
