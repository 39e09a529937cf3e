#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <vector>

#include "platform/dos.h"
#include "platform/host/window/overlay.h"
#include "platform/pc.h"

namespace {

// A line that matches `pattern` whole.
bool hasLine(const std::vector<std::string>& lines, const std::string& pattern) {
    const std::regex re(pattern);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return std::regex_match(l, re); });
}

TEST(Overlay, ShowsTheCardAsItsRegistersStand) {
    pc::Pc pc;
    dos::Bind bind(pc.machine);
    dos::Regs r;
    r.ax = 0x0013;
    dos::intr(0x10, r);
    dos::outp(0x3C8, 5);
    for (std::uint8_t c : {1, 2, 3}) dos::outp(0x3C9, c);
    pc.machine.advanceTo(pc.machine.now() + 100 * pc::kMillisecond);

    const host::CardView view = host::cardView(pc.vga, pc.machine.now());
    const host::OverlayText text = host::overlayText(view);
    EXPECT_TRUE(hasLine(text.left, "320x200 graphics, 256 colours")) << text.left[1];
    EXPECT_TRUE(hasLine(text.left, "2 scan lines a memory row"));
    EXPECT_TRUE(hasLine(text.left, "70\\.09 Hz, lines at 31\\.47 kHz"));
    EXPECT_TRUE(hasLine(text.left, "04 memory mode +0E"));
    EXPECT_TRUE(hasLine(text.right, "13 offset +28"));
    EXPECT_EQ(text.left[0].rfind("frame " + std::to_string(pc.vga.framesDone()) + "  0.100", 0), 0u) << text.left[0];

    // Over a grey picture: a dark panel (the picture at an eighth under blue-grey),
    // the swatch of colour 5 as the scanout makes it 8-bit, white text.
    struct Drawn {
        std::vector<std::uint32_t> pixels;
        int w, h;
        std::int64_t count(std::uint32_t c) const { return std::count(pixels.begin(), pixels.end(), c); }
        // The panel's width: its frame's column on the top row.
        int panelWidth() const {
            for (int x = w - 1; x >= 0; --x)
                if (pixels[std::size_t(x)] == 0x5A6A80) return x + 1;
            return 0;
        }
    };
    auto draw = [&](int w, int h) {
        Drawn d{std::vector<std::uint32_t>(std::size_t(w) * h, 0x808080), w, h};
        host::drawOverlay(view, d.pixels.data(), w * 4, w, h);
        return d;
    };
    const Drawn window = draw(960, 720);
    EXPECT_EQ(window.count(0x04080C), 7 * 7);
    EXPECT_GT(window.count(0xFFFFFF), 1000);
    EXPECT_GT(window.count(0x1C2230), 100000);
    EXPECT_EQ(window.pixels.back(), 0x808080u);  // outside the panel
    // Two pixels between lines: below each line's 8 rows of glyphs, no text.
    for (int line = 0; line < 30; ++line)
        for (int y : {8 + line * 10 + 8, 8 + line * 10 + 9})
            for (int x = 0; x < 200; ++x)
                ASSERT_NE(window.pixels[std::size_t(y) * 960 + std::size_t(x)], 0xFFFFFFu) << "line " << line << " y " << y;

    // The size follows the picture in whole steps: 960x720 and a 1440x1080
    // fullscreen picture (1920x1080 less its bars) take scales 1 and 2, and
    // the panel at scale 2 is exactly twice as wide, its swatches twice as large.
    EXPECT_EQ(host::overlayScale(view, 960, 720), 1);
    EXPECT_EQ(host::overlayScale(view, 1440, 1080), 2);
    EXPECT_EQ(host::overlayScale(view, 640, 480), 1);
    EXPECT_EQ(host::overlayScale(view, 320, 240), 1);  // smaller than the panel: clipped
    const Drawn full = draw(1440, 1080);
    ASSERT_GT(window.panelWidth(), 400);
    EXPECT_EQ(full.panelWidth(), 2 * window.panelWidth());
    EXPECT_EQ(full.count(0x04080C), 14 * 14);
    EXPECT_EQ(host::overlayScale(view, 5 * window.panelWidth(), 2160), 5);

    // Clipped to a window smaller than the panel.
    std::vector<std::uint32_t> small(std::size_t(64) * 48, 0);
    host::drawOverlay(view, small.data(), 64 * 4, 64, 48);
}

}  // namespace
