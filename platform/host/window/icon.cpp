/*
 * Computes the icon pixel by pixel from shapes given as fractions of its size, so it can be drawn
 * at different sizes without stored pictures. Each pixel starts as dark background, is replaced by
 * a bar where one lies, and is then blended with the ball by coverage. The rounded outline goes
 * into alpha alone.
 */
#include "platform/host/window/icon.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

struct Rgb {
    double r, g, b;
};

// The bars' colours from top to bottom, as a VGA palette ramp would give them.
constexpr Rgb kBars[] = {{0.95, 0.25, 0.2}, {1.0, 0.65, 0.1}, {0.95, 0.9, 0.2}, {0.25, 0.85, 0.35},
                         {0.2, 0.6, 1.0},   {0.55, 0.3, 0.95}};

}  // namespace

// Sizes below 8, zero and negatives included, are drawn as 8, so the result can be larger than
// asked: at least 256 bytes.
std::vector<std::uint8_t> drawIcon(int size) {
    size = std::max(size, 8);
    std::vector<std::uint8_t> out(std::size_t(size) * size * 4);
    const double s = size, corner = s * 0.18;
    const double bx = s * 0.5, by = s * 0.5, br = s * 0.22;  // the ball
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Rounded square: distance outside the corner circles.
            const double cx = std::clamp(px, corner, s - corner), cy = std::clamp(py, corner, s - corner);
            const double outside = std::hypot(px - cx, py - cy) - corner;
            const double alpha = std::clamp(0.5 - outside, 0.0, 1.0);
            Rgb c{0.04, 0.05, 0.16};
            // Two groups of bars, at the top and the bottom, each bar a ramp.
            const double band = s * 0.04;
            for (int group = 0; group < 2; ++group) {
                // The bottom group starts at 0.92 - 6 * 0.04 = 0.68 of the height and takes the
                // colours in reverse, mirroring the top one.
                const double top = group == 0 ? s * 0.08 : s * 0.92 - 6 * band;
                const double row = (py - top) / band;
                if (row >= 0 && row < 6) {
                    const Rgb& b = kBars[group == 0 ? int(row) : 5 - int(row)];
                    // Full brightness in the middle of a bar, half at its edges.
                    const double ramp = 1.0 - std::abs(row - std::floor(row) - 0.5);
                    c = {b.r * ramp, b.g * ramp, b.b * ramp};
                }
            }
            const double d = std::hypot(px - bx, py - by);
            if (d < br + 0.5) {
                // A lit ball: light from the top left.
                const double lx = (px - bx) / br, ly = (py - by) / br;
                // The soft edge reaches half a pixel past the radius, where the term under the
                // root can turn negative.
                const double lz = std::sqrt(std::max(0.0, 1 - lx * lx - ly * ly));
                const double light = std::clamp(0.25 + 0.75 * (-0.5 * lx - 0.5 * ly + 0.7 * lz), 0.0, 1.0);
                const double cover = std::clamp(br + 0.5 - d, 0.0, 1.0);
                const Rgb ball{0.9 * light + 0.1, 0.9 * light + 0.1, 1.0 * light};
                c = {c.r + (ball.r - c.r) * cover, c.g + (ball.g - c.g) * cover, c.b + (ball.b - c.b) * cover};
            }
            std::uint8_t* p = &out[(std::size_t(y) * size + x) * 4];
            p[0] = std::uint8_t(std::clamp(c.r, 0.0, 1.0) * 255 + 0.5);
            p[1] = std::uint8_t(std::clamp(c.g, 0.0, 1.0) * 255 + 0.5);
            p[2] = std::uint8_t(std::clamp(c.b, 0.0, 1.0) * 255 + 0.5);
            p[3] = std::uint8_t(alpha * 255 + 0.5);
        }
    }
    return out;
}

}  // namespace host
