/*
 * Darkens a strip along the bottom of the caller's pixels, writes the time text into it and fills
 * the remaining width with a progress bar. The text is drawn first because its width decides where
 * the bar starts. Nothing is kept between calls, so each call darkens whatever the pixels then
 * hold.
 */
#include "platform/host/window/timeline.h"

#include <algorithm>
#include <cstdio>

#include "platform/rom/rom_data.h"

namespace host {

namespace {

std::string clockText(pc::Ticks t) {
    // Whole tenths, rounded down, with negative times shown as zero: 754 tenths gives 1:15.4.
    const long long tenths = std::max<long long>(0, t / (pc::kSecond / 10));
    char s[32];
    std::snprintf(s, sizeof s, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return s;
}

}  // namespace

std::string timelineText(pc::Ticks at, pc::Ticks length) {
    return length >= 0 ? clockText(at) + " / " + clockText(length) : clockText(at);
}

void drawTimeline(pc::Ticks at, pc::Ticks length, std::uint32_t* pixels, int pitch, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return;
    const int k = width >= 1400 && height >= 1000 ? 2 : 1;
    // The strip is 20 rows high at scale 1 and 40 at scale 2.
    const int margin = 6 * k, band = 8 * k + 2 * margin;
    const int top = std::max(0, height - band);
    auto px = [&](int x, int y) -> std::uint32_t& { return *(pixels + std::size_t(y) * (pitch / 4) + x); };
    auto fill = [&](int x, int y, int w, int h, std::uint32_t c) {
        for (int yy = std::max(0, y); yy < std::min(height, y + h); ++yy)
            for (int xx = std::max(0, x); xx < std::min(width, x + w); ++xx) px(xx, yy) = c;
    };
    // The shift quarters each channel; the mask drops the bits that slid in from the neighbouring
    // channel.
    for (int y = top; y < height; ++y)
        for (int x = 0; x < width; ++x) px(x, y) = (px(x, y) >> 2) & 0x3F3F3F;
    const std::string text = timelineText(at, length);
    int x = margin;
    for (unsigned char ch : text) {
        const unsigned char* glyph = kVgaFont8x8 + ch * 8;
        for (int gy = 0; gy < 8; ++gy)
            for (int gx = 0; gx < 8; ++gx)
                if (glyph[gy] & (0x80 >> gx)) fill(x + gx * k, top + margin + gy * k, k, k, 0xFFFFFF);
        x += 8 * k;
    }
    // The bar: played part bright, the rest dim; without a length, a bar of what has run.
    const int barX = x + 2 * margin, barW = width - barX - margin, barY = top + margin + 3 * k, barH = 2 * k;
    if (barW <= 0) return;
    // A time past the end keeps the bar full, and a zero length never reaches the division.
    const double share = length > 0 ? std::clamp(double(at) / double(length), 0.0, 1.0) : 1.0;
    const int played = int(share * barW);
    fill(barX, barY, played, barH, length > 0 ? 0xE04040 : 0x808080);
    fill(barX + played, barY, barW - played, barH, 0x404040);
    if (length > 0) fill(barX + played - k, barY - 2 * k, 3 * k, barH + 4 * k, 0xFFFFFF);
}

}  // namespace host
