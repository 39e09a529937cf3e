/*
 * Draws two pictures as palette indices and builds the palette that goes with them. Each picture
 * starts on a fresh Canvas of float pixels, and sky, stars, sun or planet, and lettering are
 * painted over one another; later layers read what earlier ones left, so the order of calls
 * matters. toIndices comes last and turns brightness into indices: 0-15 for greys, 16 for black,
 * even numbers from 128 to 190 for the ramp. IntroPalette has to follow the same layout. The stars
 * come from fixed seeds, so no outside input changes a picture.
 */
#include "tools/pictures/art.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace art {

namespace {

constexpr float kPi = 3.14159265f;

struct Vec {
    float x = 0, y = 0;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(Vec a, float k) { return {a.x * k, a.y * k}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }

struct Segment {
    Vec a, b;
};

// Nearest point of a segment.
Vec nearest(const Segment& s, Vec p) {
    // Projects p onto the line and clamps to the ends: for (0,0)-(4,0) and p (6,3), t is 24/16,
    // cut to 1, giving (4,0). A segment of no length, which can arise where a curve starts on the
    // point before it, takes t = 0 instead of dividing by zero.
    const Vec ab = s.b - s.a;
    const float len2 = dot(ab, ab);
    const float t = len2 > 0 ? std::clamp(dot(p - s.a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return s.a + ab * t;
}

// ---- A stroke font: each letter a set of polylines in a box 4 wide and 6
// tall (y down), drawn as round tubes.
using Stroke = std::vector<Vec>;

// Angles are in degrees and y points down, so 0 is right, 90 the bottom and -90 the top. Rising
// angles turn clockwise on screen, falling ones the other way. Gives steps + 1 points, both ends
// included.
Stroke arc(float cx, float cy, float rx, float ry, float from, float to, int steps = 12) {
    Stroke s;
    for (int i = 0; i <= steps; ++i) {
        const float a = (from + (to - from) * float(i) / float(steps)) * kPi / 180.0f;
        s.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return s;
}

// Points in one stroke are joined; a new stroke lifts the pen. A character without a case, such as
// the space, yields no strokes but still takes up its advance in textSegments.
std::vector<Stroke> glyph(char c) {
    switch (c) {
        case 'A': return {{{0, 6}, {2, 0}, {4, 6}}, {{0.7f, 4}, {3.3f, 4}}};
        case 'C': return {arc(2.4f, 3, 2.4f, 3, -50, -310, 16)};
        case 'D': {
            Stroke s{{0, 0}, {1.5f, 0}};
            for (const Vec& v : arc(1.5f, 3, 2.5f, 3, -90, 90, 12)) s.push_back(v);
            s.push_back({0, 6});
            s.push_back({0, 0});
            return {s};
        }
        case 'E': return {{{4, 0}, {0, 0}, {0, 6}, {4, 6}}, {{0, 3}, {3, 3}}};
        case 'H': return {{{0, 0}, {0, 6}}, {{4, 0}, {4, 6}}, {{0, 3}, {4, 3}}};
        case 'I': return {{{2, 0}, {2, 6}}};
        case 'K': return {{{0, 0}, {0, 6}}, {{4, 0}, {0, 3.5f}}, {{1.3f, 2.4f}, {4, 6}}};
        case 'N': return {{{0, 6}, {0, 0}, {4, 6}, {4, 0}}};
        case 'O': return {arc(2, 3, 2, 3, 0, 360, 24)};
        case 'P': {
            Stroke s{{0, 6}, {0, 0}, {2.5f, 0}};
            for (const Vec& v : arc(2.5f, 1.6f, 1.5f, 1.6f, -90, 90, 8)) s.push_back(v);
            s.push_back({0, 3.2f});
            return {s};
        }
        case 'Q': return {arc(2, 3, 2, 3, 0, 360, 24), {{2.6f, 4.4f}, {4.2f, 6.2f}}};
        case 'R': {
            Stroke s{{0, 6}, {0, 0}, {2.5f, 0}};
            for (const Vec& v : arc(2.5f, 1.6f, 1.5f, 1.6f, -90, 90, 8)) s.push_back(v);
            s.push_back({0, 3.2f});
            return {s, {{2, 3.2f}, {4, 6}}};
        }
        case 'S': {
            // The upper arc ends at (2, 3), the bottom of its ellipse, and the lower one starts
            // there, so the two join into one stroke.
            Stroke s = arc(2, 1.5f, 1.9f, 1.5f, -20, -270, 10);
            for (const Vec& v : arc(2, 4.5f, 2, 1.5f, -90, 160, 10)) s.push_back(v);
            return {s};
        }
        case 'T': return {{{0, 0}, {4, 0}}, {{2, 0}, {2, 6}}};
        case 'U': {
            Stroke s{{0, 0}, {0, 4}};
            for (const Vec& v : arc(2, 4, 2, 2, 180, 0, 12)) s.push_back(v);
            s.push_back({4, 0});
            return {s};
        }
        case 'V': return {{{0, 0}, {2, 6}, {4, 0}}};
        case 'X': return {{{0, 0}, {4, 6}}, {{4, 0}, {0, 6}}};
        case 'Y': return {{{0, 0}, {2, 3}, {4, 0}}, {{2, 3}, {2, 6}}};
        default: return {};
    }
}

float advance(char c) { return c == 'I' ? 2.4f : c == ' ' ? 3.0f : 5.6f; }

// The segments of a line of text, `height` pixels tall, centred on cx, top at y.
std::vector<Segment> textSegments(std::string_view text, float cx, float y, float height, float spacing = 1.0f) {
    const float unit = height / 6.0f;
    float width = 0;
    for (char c : text) width += advance(c) * spacing;
    // The gap after the last letter is not part of the visible width. KORVEX at height 46 and
    // spacing 1.08 has a unit of 7.67 pixels and 34.56 units, about 265 pixels, so x starts near
    // 47.5 for cx 180.
    width -= 1.6f * spacing;
    float x = cx - width * unit / 2;
    std::vector<Segment> out;
    for (char c : text) {
        const float shift = c == 'I' ? -1.2f : 0.0f;
        for (const Stroke& s : glyph(c))
            for (std::size_t i = 1; i < s.size(); ++i)
                out.push_back({{x + (s[i - 1].x + shift) * unit, y + s[i - 1].y * unit},
                               {x + (s[i].x + shift) * unit, y + s[i].y * unit}});
        x += advance(c) * spacing * unit;
    }
    return out;
}

// ---- The canvas: each pixel is a level of the ramp (0-32) or a grey (0-15),
// dithered to indices at the end.
struct Pixel {
    float level = 0;  // ramp brightness 0..32
    float grey = -1;  // grey 0..15 when >= 0, over the ramp
    // In toIndices black outranks grey, and grey outranks level.
    bool black = false;
    bool dither = false;  // ordered dither between ramp levels
};

struct Canvas {
    std::vector<Pixel> px = std::vector<Pixel>(kWidth * kHeight);
    Pixel& at(int x, int y) { return px[y * kWidth + x]; }
};

// Each value becomes a threshold of (v + 0.5) / 16. A fraction of 0.25 beats the four lowest, so 4
// pixels in 16 take the next step up.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

Indices toIndices(Canvas& c) {
    Indices out(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Pixel& p = c.at(x, y);
            const float threshold = (float(kBayer[y & 3][x & 3]) + 0.5f) / 16.0f;
            std::uint8_t index;
            if (p.black) {
                index = 16;
            } else if (p.grey >= 0) {
                const float g = std::clamp(p.grey, 0.0f, 15.0f);
                index = std::uint8_t(std::min(15.0f, std::floor(g) + (g - std::floor(g) > threshold ? 1 : 0)));
            } else {
                // Undithered, so that rows keep long runs; level 0 is the always-black 16.
                const float l = std::clamp(p.level, 0.0f, 32.0f);
                const int level = p.dither ? int(std::min(32.0f, std::floor(l) + (l - std::floor(l) > threshold ? 1 : 0)))
                                           : int(std::lround(l));
                // Brighter levels get lower indices: 32 gives 128, 20 gives 152 and 1 gives 190.
                // IntroPalette holds the level's own number at each of these, so the two formulas
                // must change together.
                index = level == 0 ? std::uint8_t(16) : std::uint8_t(128 + 2 * (32 - level));
            }
            out[y * kWidth + x] = index;
        }
    }
    return out;
}

// A deterministic generator for the stars.
struct Random {
    // Must not start at 0: shifts and XORs of zero give zero for ever.
    std::uint32_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float unit() { return float(next() % 100000) / 100000.0f; }
};

// Scatters count grey points over rows yTop to yBottom - 1. yBottom must be the greater, as the
// row is a remainder of the difference.
void stars(Canvas& c, int count, int yTop, int yBottom, std::uint32_t seed) {
    Random r{seed};
    for (int i = 0; i < count; ++i) {
        const int x = int(r.next() % kWidth);
        const int y = yTop + int(r.next() % std::uint32_t(yBottom - yTop));
        // The product of two fractions crowds the values near the low end of 5 to 15, so bright
        // stars are rare.
        const float bright = 5 + 10 * r.unit() * r.unit();
        c.at(x, y).grey = bright;
        if (bright > 13.5f && x > 3 && x < kWidth - 4 && y > 3 && y < kHeight - 4) {
            for (int k = 1; k <= 3; ++k) {
                for (auto [dx, dy] : {std::pair{k, 0}, {-k, 0}, {0, k}, {0, -k}}) {
                    Pixel& n = c.at(x + dx, y + dy);
                    // Arms fade outwards as 7, 4, 1 and leave pixels that are already grey.
                    if (n.grey < 0) n.grey = float(10 - 3 * k);
                }
            }
        } else if (bright > 11 && x > 0 && x < kWidth - 1 && y > 0 && y < kHeight - 1) {
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                Pixel& n = c.at(x + dx, y + dy);
                n.level = std::max(n.level, 18.0f);
            }
        }
    }
}

struct Tube {
    float radius;       // half the stroke width
    float outline;      // black rim width
    float glow;         // glow radius in the ramp
    float glowLevel;    // ramp level of the glow at the rim
    Vec shadow;         // offset of the drop shadow
};

// Letters as lit chrome tubes in the grey band with a black rim, a ramp glow
// around them and a drop shadow for depth.
void drawTubes(Canvas& c, const std::vector<Segment>& segs, const Tube& t) {
    float minX = kWidth, minY = kHeight, maxX = 0, maxY = 0;
    for (const Segment& s : segs) {
        minX = std::min({minX, s.a.x, s.b.x});
        maxX = std::max({maxX, s.a.x, s.b.x});
        minY = std::min({minY, s.a.y, s.b.y});
        maxY = std::max({maxY, s.a.y, s.b.y});
    }
    const float reach = t.radius + t.outline + t.glow + std::max(t.shadow.x, t.shadow.y) + 2;
    const int x0 = std::max(0, int(minX - reach)), x1 = std::min(kWidth - 1, int(maxX + reach));
    const int y0 = std::max(0, int(minY - reach)), y1 = std::min(kHeight - 1, int(maxY + reach));
    const Vec light{-0.45f, -0.6f};
    const float lz = 0.66f;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const Vec p{float(x) + 0.5f, float(y) + 0.5f};
            float best = 1e9f, shadowBest = 1e9f;
            Vec bestQ;
            // Taking the nearest of all segments makes strokes merge where they meet, with no rim
            // drawn across a joint.
            for (const Segment& s : segs) {
                const Vec q = nearest(s, p);
                const Vec d = p - q;
                const float dist = std::sqrt(dot(d, d));
                if (dist < best) {
                    best = dist;
                    bestQ = q;
                }
                // Moving the pixel back by the offset equals moving the letters forward by it.
                const Vec ps = p - t.shadow;
                const Vec ds = ps - nearest(s, ps);
                shadowBest = std::min(shadowBest, std::sqrt(dot(ds, ds)));
            }
            Pixel& px = c.at(x, y);
            if (best < t.radius) {
                // Rebuilds the normal of a round tube from the flat offset: on the axis it faces
                // the viewer, at the edge it lies in the picture plane. The max below keeps
                // rounding from putting a negative under the root.
                const Vec n2 = (p - bestQ) * (1.0f / t.radius);
                const float nz = std::sqrt(std::max(0.0f, 1.0f - dot(n2, n2)));
                const float diffuse = std::max(0.0f, dot(n2, light) + nz * lz);
                // Mirror of the light for the highlight.
                const float rz = 2 * nz * nz - 1;
                // The z part of the light mirrored on the normal, which tells how far the
                // reflection points at the viewer; the 12th power narrows it.
                const float specular = std::pow(std::max(0.0f, 2 * nz * (dot(n2, light) + nz * lz) - lz), 12.0f);
                (void)rz;
                px.black = false;
                // On the axis diffuse is 0.66 and the grey about 9.3. Sums over 15 are cut in
                // toIndices.
                px.grey = 3.0f + 9.5f * diffuse + 6.0f * specular;
            } else if (best < t.radius + t.outline) {
                px.black = true;
                px.grey = -1;
            } else if (px.grey < 0 && !px.black) {
                // Shadow and glow change only the ramp, and skip stars and the tubes and rims
                // already drawn. Shadow is tested first, or the glow would light it up.
                if (shadowBest < t.radius + t.outline) {
                    px.level *= 0.25f;
                } else if (best < t.radius + t.outline + t.glow) {
                    // k runs from 1 at the rim to 0 at the glow's end; squared, half way out
                    // leaves a quarter of glowLevel, so 24 gives 6.
                    const float k = 1.0f - (best - t.radius - t.outline) / t.glow;
                    px.level = std::max(px.level, t.glowLevel * k * k);
                }
            }
        }
    }
}

// A sphere in the ramp, lit from the upper left, with a grey highlight.
void drawSphere(Canvas& c, Vec centre, float r) {
    const Vec light{-0.5f, -0.55f};
    const float lz = 0.67f;
    for (int y = std::max(0, int(centre.y - r - 1)); y <= std::min(kHeight - 1, int(centre.y + r + 1)); ++y) {
        for (int x = std::max(0, int(centre.x - r - 1)); x <= std::min(kWidth - 1, int(centre.x + r + 1)); ++x) {
            const Vec d = (Vec{float(x) + 0.5f, float(y) + 0.5f} - centre) * (1.0f / r);
            const float d2 = dot(d, d);
            if (d2 > 1) continue;
            const float nz = std::sqrt(1 - d2);
            const float lambert = std::max(0.0f, dot(d, light) + nz * lz);
            // Latitude bands for a gas giant.
            const float lat = d.y / std::max(0.2f, nz) * 0.35f + d.y * 0.65f + 0.03f * std::sin(d.x * 9.0f);
            const float band = 0.82f + 0.14f * std::sin(lat * 17.0f) + 0.06f * std::sin(lat * 37.0f);
            const float rim = std::pow(1 - nz, 3.0f) * 6.0f;
            Pixel& px = c.at(x, y);
            px.black = false;
            // Clears stars under the sphere, since a grey would win over the level.
            px.grey = -1;
            px.level = 1.0f + 31.0f * std::pow(lambert, 0.8f) * band + rim;
            px.dither = true;
            const float specular = std::pow(std::max(0.0f, 2 * nz * (dot(d, light) + nz * lz) - lz), 60.0f);
            if (specular > 0.7f) px.grey = 3 + 8 * specular;
        }
    }
}

// An elliptic ring around the sphere; `front` draws only its near half.
void drawRing(Canvas& c, Vec centre, float rx, float ry, float width, bool front, Vec sphere, float sphereR) {
    for (int y = std::max(0, int(centre.y - ry - width)); y <= std::min(kHeight - 1, int(centre.y + ry + width)); ++y) {
        for (int x = std::max(0, int(centre.x - rx - width)); x <= std::min(kWidth - 1, int(centre.x + rx + width));
             ++x) {
            const Vec d{float(x) + 0.5f - centre.x, float(y) + 0.5f - centre.y};
            // e is 1 on the ellipse itself. The scaling makes the band reach width pixels to
            // either side at the left and right ends but less at top and bottom, where 118, 26 and
            // 20 leave 4.4 pixels, so the ring looks tilted.
            const float e = std::sqrt((d.x * d.x) / (rx * rx) + (d.y * d.y) / (ry * ry));
            const float t = (e - 1) * rx / width;  // -1..1 across the ring
            if (t < -1 || t > 1) continue;
            const bool isFront = d.y > 0;
            if (isFront != front) continue;
            const Vec s = Vec{float(x) + 0.5f, float(y) + 0.5f} - sphere;
            if (!front && dot(s, s) < sphereR * sphereR) continue;
            Pixel& px = c.at(x, y);
            const float gaps = std::fabs(t) < 0.12f ? 0.35f : (t > 0.55f && t < 0.65f) ? 0.5f : 1.0f;
            const float shade = (0.55f + 0.45f * (d.x / rx < 0 ? -d.x / rx : 0.2f)) * gaps;
            px.black = false;
            px.grey = -1;
            px.level = 4 + 26 * shade;
            if (std::fabs(t) > 0.93f) px.level *= 0.4f;
            if (gaps == 1.0f && d.x < -rx * 0.5f) px.level = std::min(32.0f, px.level + 6.0f * (-d.x / rx - 0.5f) * 2);
        }
    }
}

// The retro sun: a disc with a falling gradient, cut by horizontal gaps in its lower half.
void drawSun(Canvas& c, Vec centre, float r, float horizon) {
    for (int y = std::max(0, int(centre.y - r)); y <= std::min(kHeight - 1, int(std::min(centre.y + r, horizon))); ++y) {
        const float fy = (float(y) - (centre.y - r)) / (2 * r);
        // Gaps widen towards the bottom.
        if (fy > 0.5f) {
            // The lower half holds nine bands, and the skipped share of each grows from 0 to 0.65.
            // With a radius of 66 a band is 7.3 rows.
            const float phase = (fy - 0.5f) * 18.0f;
            const float gap = (fy - 0.5f) * 1.3f;
            if (phase - std::floor(phase) < gap) continue;
        }
        for (int x = std::max(0, int(centre.x - r)); x <= std::min(kWidth - 1, int(centre.x + r)); ++x) {
            const Vec d = Vec{float(x) + 0.5f, float(y) + 0.5f} - centre;
            if (dot(d, d) > r * r) continue;
            Pixel& px = c.at(x, y);
            px.level = 32 - 22 * fy;
            px.dither = true;
        }
    }
    // A soft halo.
    for (int y = 0; y < int(horizon); ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Vec d = Vec{float(x) + 0.5f, float(y) + 0.5f} - centre;
            const float dist = std::sqrt(dot(d, d));
            if (dist <= r) continue;
            Pixel& px = c.at(x, y);
            px.level = std::max(px.level, px.level + 9.0f * std::exp(-(dist - r) / 14.0f));
        }
    }
}

// A perspective grid floor from the horizon down.
void drawFloor(Canvas& c, float horizon, float vanishX) {
    for (int y = int(horizon) + 1; y < kHeight; ++y) {
        // With the horizon at 180 the first row is 181, so the divisor is not zero: depth is 40
        // there and 1 forty rows down.
        const float depth = 40.0f / (float(y) - horizon);  // distance along the floor
        for (int x = 0; x < kWidth; ++x) {
            // Comes to the sideways offset divided by the rows below the horizon, so lines of
            // equal wx meet at vanishX.
            const float wx = (float(x) + 0.5f - vanishX) * depth / 40.0f;
            const float gx = wx * 2.2f - std::floor(wx * 2.2f);
            const float gz = depth * 0.9f - std::floor(depth * 0.9f);
            // Far lines take a larger share of their cell. From a depth of about 14.7 they fill
            // it, so the first two rows below a horizon at 180 are all line, and fade keeps them
            // dim.
            const float widthX = 0.06f * (1 + depth * 0.5f);
            const bool line = gx < widthX || gx > 1 - widthX || gz < 0.08f * (1 + depth * 0.3f);
            const float fade = std::clamp(1.4f / depth, 0.0f, 1.0f);
            Pixel& px = c.at(x, y);
            px.level = 1.0f + 3.0f * fade + (line ? 26.0f * fade + 2.0f : 0.0f);
        }
    }
    for (int x = 0; x < kWidth; ++x) c.at(x, int(horizon)).level = 30;
}

void skyGradient(Canvas& c, int y0, int y1, float top, float bottom) {
    for (int y = y0; y < y1; ++y) {
        // Squared below, t holds the upper sky near top: half way down only a quarter of the
        // change is done. The max avoids a division by zero when there is one row.
        const float t = float(y - y0) / float(std::max(1, y1 - y0 - 1));
        for (int x = 0; x < kWidth; ++x) c.at(x, y).level = top + (bottom - top) * t * t;
    }
}

}  // namespace

Indices TitlePicture() {
    Canvas c;
    // Picture rows 53-187 stay sharp under the rolling bars: the lettering goes there.
    constexpr float kHorizon = 180;
    // The sky must come first because it overwrites levels; the sun's halo then adds to it, and
    // the lettering goes last to cover, shade and light what lies behind.
    skyGradient(c, 0, int(kHorizon), 1.0f, 11.0f);
    stars(c, 140, 0, 110, 0x4B6F7265u);
    drawSun(c, {180, 98}, 66, kHorizon);
    drawFloor(c, kHorizon, 180);
    // The strokes span rows 88 to 134; radius and rim add 6 each way, giving 82 to 140, inside the
    // sharp rows.
    drawTubes(c, textSegments("KORVEX", 180, 88, 46, 1.08f), {4.4f, 1.6f, 8.0f, 24.0f, {4, 4}});
    drawTubes(c, textSegments("PRESENTS", 180, 156, 15, 1.15f), {1.6f, 1.2f, 5.0f, 20.0f, {2, 2}});
    return toIndices(c);
}

Indices PlanetPicture() {
    Canvas c;
    skyGradient(c, 0, kHeight, 1.0f, 5.0f);
    stars(c, 220, 0, kHeight, 0x51756963u);
    const Vec planet{180, 120};
    constexpr float kRadius = 50;
    // A glow behind the planet.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Vec d = Vec{float(x) + 0.5f, float(y) + 0.5f} - planet;
            const float dist = std::sqrt(dot(d, d));
            Pixel& px = c.at(x, y);
            if (dist > kRadius) px.level = std::max(px.level, px.level + 14.0f * std::exp(-(dist - kRadius) / 22.0f));
        }
    }
    // Back half, sphere, front half: the sphere stands before the far part, and the near part
    // crosses the sphere.
    drawRing(c, planet, 118, 26, 20, false, planet, kRadius);
    drawSphere(c, planet, kRadius);
    drawRing(c, planet, 118, 26, 20, true, planet, kRadius);
    drawTubes(c, textSegments("KORVEX", 180, 9, 32, 1.05f), {3.2f, 1.4f, 7.0f, 22.0f, {3, 3}});
    drawTubes(c, textSegments("QUICKTRO", 180, 197, 30, 1.0f), {3.0f, 1.4f, 7.0f, 22.0f, {3, 3}});
    return toIndices(c);
}

Palette IntroPalette(bool red) {
    Palette p{};
    for (int i = 0; i < 16; ++i) p[i] = {std::uint8_t(4 * i), std::uint8_t(4 * i), std::uint8_t(4 * i)};
    for (int i = 128; i < 256; ++i) {
        // Below 192 each value fills two entries, falling from 32 to 1; from 192 on each fills
        // four, rising from 0 to 15. Entries 16 to 127 are left black, and toIndices relies on
        // that for 16.
        const std::uint8_t v = std::uint8_t(i < 192 ? 32 - (i - 128) / 2 : (i - 192) / 4);
        p[i] = red ? std::array<std::uint8_t, 3>{v, 0, 0} : std::array<std::uint8_t, 3>{0, 0, v};
    }
    return p;
}

}  // namespace art
