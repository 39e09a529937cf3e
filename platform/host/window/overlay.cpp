/*
 * Turns a card snapshot into two columns of text and draws them, with the 256 DAC colours as
 * swatches, over a picture in memory. The text is made first, because its longest lines and row
 * counts give the panel's size, and that size gives the whole-number scale for everything drawn.
 * Drawing goes through a canvas that clips filled rectangles to the picture, so a panel larger
 * than the picture is cut off at the right and bottom.
 */
#include "platform/host/window/overlay.h"

#include <algorithm>
#include <cstdio>

#include "platform/rom/rom_data.h"
#include "platform/trace/port_names.h"

namespace host {

namespace {

constexpr std::uint32_t kText = 0xFFFFFF;
constexpr std::uint32_t kHeading = 0xFFD060;

std::string format(const char* f, auto... args) {
    // Longer lines are cut at 95 characters.
    char s[96];
    std::snprintf(s, sizeof s, f, args...);
    return s;
}

std::string registerLine(int index, std::string_view name, std::uint8_t value) {
    // The name is passed with its length, as a string_view need not end in a zero. It is padded to
    // 25 but not cut: up to that length a line is 2 + 1 + 25 + 1 + 2 = 31 characters, and a longer
    // name pushes the value right.
    return format("%02X %-25.*s %02X", unsigned(index), int(name.size()), name.data(), unsigned(value));
}

// The 6-bit DAC components as the scanout shows them.
std::uint32_t rgbOf(const std::array<std::uint8_t, 3>& c) {
    // The top two bits are repeated at the bottom so that the range is filled: 63 gives 252 | 3 =
    // 255, 32 gives 128 | 2 = 130.
    auto e = [](std::uint8_t v) { return std::uint32_t(((v & 63) << 2) | ((v & 63) >> 4)); };
    return e(c[0]) << 16 | e(c[1]) << 8 | e(c[2]);
}

struct Canvas {
    std::uint32_t* pixels;
    int pitch, width, height;
    // The pitch is in bytes, the pointer steps in pixels of four. Nothing is checked here, so
    // callers keep x and y inside the picture.
    std::uint32_t& at(int x, int y) { return *(pixels + std::size_t(y) * (pitch / 4) + x); }
    void fill(int x, int y, int w, int h, std::uint32_t c) {
        for (int yy = std::max(0, y); yy < std::min(height, y + h); ++yy)
            for (int xx = std::max(0, x); xx < std::min(width, x + w); ++xx) at(xx, yy) = c;
    }
    void darken(int x, int y, int w, int h) {
        for (int yy = std::max(0, y); yy < std::min(height, y + h); ++yy)
            for (int xx = std::max(0, x); xx < std::min(width, x + w); ++xx) at(xx, yy) = (at(xx, yy) >> 2) & 0x3F3F3F;
    }
    // Each glyph is eight bytes, one a row, with the leftmost pixel in the top bit; each set bit
    // becomes a k x k square. The characters are read as unsigned so that codes from 128 up do not
    // index before the font.
    void text(int x, int y, std::string_view s, std::uint32_t c, int k) {
        for (unsigned char ch : s) {
            const unsigned char* glyph = kVgaFont8x8 + ch * 8;
            for (int gy = 0; gy < 8; ++gy)
                for (int gx = 0; gx < 8; ++gx)
                    if (glyph[gy] & (0x80 >> gx)) fill(x + gx * k, y + gy * k, k, k, c);
            x += 8 * k;
        }
    }
};

}  // namespace

OverlayText overlayText(const CardView& v) {
    namespace names = pc::port_names;
    OverlayText t;
    auto& l = t.left;
    const pc::VgaTiming& g = v.timing;
    l.push_back(format("frame %llu  %.6f s", static_cast<unsigned long long>(v.frame),
                       double(v.now) / double(pc::kSecond)));
    l.push_back(format("%dx%d %s%s", g.width, g.height, g.graphics ? "graphics" : "text",
                       g.color256 ? ", 256 colours" : ""));
    if (g.graphics && g.scanLinesPerRow > 1) l.push_back(format("%d scan lines a memory row", g.scanLinesPerRow));
    l.push_back(format("dot clock %.3f MHz, %d dots a char", double(g.dotClockHz) / 1e6, g.charDots));
    l.push_back(format("h %d of %d chars: %lld dots a line", g.hDisplayChars, g.hTotalChars,
                       static_cast<long long>(g.dotsPerLine())));
    l.push_back(format("v %d of %d lines, retrace %d-%d", g.vDisplayLines, g.vTotalLines, g.vRetraceStart,
                       g.vRetraceEnd));
    // A line of zero dots shows as 0 kHz instead of dividing by zero.
    const double lineHz = g.dotsPerLine() ? double(g.dotClockHz) / double(g.dotsPerLine()) : 0.0;
    l.push_back(format("%.2f Hz, lines at %.2f kHz", g.refreshHz(), lineHz / 1000));
    l.push_back("");
    l.push_back(format("MISC OUTPUT %02X   DAC MASK %02X", unsigned(v.misc), unsigned(v.dacMask)));
    l.push_back("SEQUENCER");
    for (int i = 0; i < int(v.seq.size()); ++i) l.push_back(registerLine(i, names::sequencer(i), v.seq[std::size_t(i)]));
    l.push_back("GRAPHICS");
    for (int i = 0; i < int(v.gc.size()); ++i) l.push_back(registerLine(i, names::graphics(i), v.gc[std::size_t(i)]));
    l.push_back("ATTRIBUTE");
    // The first sixteen attribute registers are the palette; they follow as two compact rows,
    // 00-07 and 08-0F.
    for (int i = 0x10; i < int(v.ac.size()); ++i) l.push_back(registerLine(i, names::attribute(i), v.ac[std::size_t(i)]));
    for (int half = 0; half < 16; half += 8) {
        std::string palette = format("%02X-%02X", unsigned(half), unsigned(half + 7));
        for (int i = half; i < half + 8; ++i) palette += format(" %02X", unsigned(v.ac[std::size_t(i)]));
        l.push_back(palette);
    }
    t.right.push_back("CRTC");
    for (int i = 0; i < int(v.crtc.size()); ++i) t.right.push_back(registerLine(i, names::crtc(i), v.crtc[std::size_t(i)]));
    return t;
}

namespace {

// The panel's layout at scale 1, in pixels: 8x8 glyphs on lines of 10 (two
// pixels between lines), the swatches under the right column.
constexpr int kLine = 10, kMargin = 8, kGap = 16, kCell = 8;

struct Layout {
    int leftChars = 0, rightChars = 0, leftRows = 0, rightRows = 0;
    // The right column is at least as wide as the swatches, 16 * 8 = 128 pixels, however short its
    // text.
    int width() const { return 2 * kMargin + leftChars * 8 + kGap + std::max(rightChars * 8, 16 * kCell); }
    int height() const { return 2 * kMargin + std::max(leftRows * kLine, rightRows * kLine + kMargin + 16 * kCell); }
};

Layout layoutOf(const OverlayText& t) {
    Layout l;
    for (const auto& s : t.left) l.leftChars = std::max(l.leftChars, int(s.size()));
    for (const auto& s : t.right) l.rightChars = std::max(l.rightChars, int(s.size()));
    l.leftRows = int(t.left.size());
    l.rightRows = int(t.right.size());
    return l;
}

// The panel: the picture dimmed to an eighth under a dark blue-grey, so that
// text over any picture stays readable, and a thin frame.
constexpr std::uint32_t kPanel = 0x0C1220, kFrame = 0x5A6A80;

// The largest whole scale at which the panel fits the picture, at least 1.
int scaleFor(const Layout& l, int width, int height) {
    // With 31 characters in both columns the panel is 16 + 248 + 16 + 248 = 528 wide, so a picture
    // 1100 wide allows scale 2, if the height does too. A picture smaller than the panel divides
    // to 0 and is raised to 1.
    return std::max(1, std::min(width / l.width(), height / l.height()));
}

}  // namespace

// Goes through the same text and layout as the drawing, so both arrive at the same scale for the
// same view and picture size.
int overlayScale(const CardView& view, int width, int height) {
    return scaleFor(layoutOf(overlayText(view)), width, height);
}

void drawOverlay(const CardView& view, std::uint32_t* pixels, int pitch, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return;
    Canvas c{pixels, pitch, width, height};
    const OverlayText t = overlayText(view);
    const Layout l = layoutOf(t);
    const int k = scaleFor(l, width, height);
    const int panelW = l.width() * k, panelH = l.height() * k;
    const int margin = kMargin * k, line = kLine * k, cell = kCell * k;
    // The mask drops bits shifted in from the neighbouring channel. A channel is then at most 31,
    // and the largest sum is 31 + 0x20 = 63, so the addition cannot carry into the next one.
    for (int y = 0; y < std::min(height, panelH); ++y)
        for (int x = 0; x < std::min(width, panelW); ++x) c.at(x, y) = ((c.at(x, y) >> 3) & 0x1F1F1F) + kPanel;
    c.fill(0, panelH - k, panelW, k, kFrame);
    c.fill(panelW - k, 0, k, panelH, kFrame);
    // Two letters at the start, the first a capital, mark a heading. Register and palette lines
    // start with a digit, and the frame line with a small letter.
    auto heading = [](const std::string& s) { return s.size() > 1 && s[0] >= 'A' && s[0] <= 'Z' && s[1] >= 'A'; };
    const int rightX = margin + l.leftChars * 8 * k + kGap * k;
    for (std::size_t i = 0; i < t.left.size(); ++i)
        c.text(margin, margin + int(i) * line, t.left[i], heading(t.left[i]) ? kHeading : kText, k);
    for (std::size_t i = 0; i < t.right.size(); ++i)
        c.text(rightX, margin + int(i) * line, t.right[i], heading(t.right[i]) ? kHeading : kText, k);
    const int swatchY = margin + l.rightRows * line + margin;
    for (int i = 0; i < 256; ++i) {
        const int x = rightX + (i % 16) * cell, y = swatchY + (i / 16) * cell;
        // One scaled pixel is left free at the right and bottom of each cell, so that neighbouring
        // colours stay apart.
        c.fill(x, y, cell - k, cell - k, rgbOf(view.dac[std::size_t(i)]));
    }
}

}  // namespace host
