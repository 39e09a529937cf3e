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

    // Over a grey picture: the panel darkens it, the swatch of colour 5 shows
    // that colour as the scanout makes it 8-bit, text is white.
    constexpr int w = 960, h = 720;
    std::vector<std::uint32_t> pixels(std::size_t(w) * h, 0x808080);
    host::drawOverlay(view, pixels.data(), w * 4, w, h);
    const auto count = [&](std::uint32_t c) { return std::count(pixels.begin(), pixels.end(), c); };
    EXPECT_EQ(count(0x04080C), 9 * 9);
    EXPECT_GT(count(0xFFFFFF), 1000);
    EXPECT_GT(count(0x202020), 10000);
    EXPECT_EQ(pixels.back(), 0x808080u);  // outside the panel

    // Clipped to a window smaller than the panel.
    std::vector<std::uint32_t> small(std::size_t(64) * 48, 0);
    host::drawOverlay(view, small.data(), 64 * 4, 64, 48);
}

}  // namespace
