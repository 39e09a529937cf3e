// The scaler's fast paths against the scale written out pixel by pixel, over
// the frame and area sizes a run meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/host/view/scaler.h"
#include "platform/host/view/view.h"

namespace {

struct Tap {
    int a, b, w;
};

// Output pixel i samples the frame enlarged `factor` times at its centre,
// linearly between the two enlarged pixels around it.
std::vector<Tap> taps(int source, int factor, int out) {
    std::vector<Tap> t;
    const double big = double(source) * factor;
    for (int i = 0; i < out; ++i) {
        const double u = std::clamp((i + 0.5) * big / out - 0.5, 0.0, big - 1.0);
        const int u0 = int(std::floor(u)), u1 = std::min(u0 + 1, int(big) - 1);
        const int a = u0 / factor, b = u1 / factor;
        t.push_back({a, b, a == b ? 0 : int(std::lround((u - u0) * 256))});
    }
    return t;
}

// The straightforward scale: across, then down, each channel rounded down.
std::vector<std::uint32_t> reference(const std::vector<std::uint8_t>& rgb, int fw, int fh, int ow, int oh) {
    const host::Prescale k = host::prescale(fw, fh, host::Rect{0, 0, ow, oh});
    const std::vector<Tap> xs = taps(fw, k.x, ow), ys = taps(fh, k.y, oh);
    auto across = [&](int row, int x, int c) {
        const Tap& t = xs[std::size_t(x)];
        const int pa = rgb[std::size_t(row * fw + t.a) * 3 + std::size_t(c)];
        const int pb = rgb[std::size_t(row * fw + t.b) * 3 + std::size_t(c)];
        return (pa * (256 - t.w) + pb * t.w) >> 8;
    };
    std::vector<std::uint32_t> out(std::size_t(ow) * oh);
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            const Tap& t = ys[std::size_t(y)];
            std::uint32_t p = 0;
            for (int c = 0; c < 3; ++c)
                p = (p << 8) | std::uint32_t((across(t.a, x, c) * (256 - t.w) + across(t.b, x, c) * t.w) >> 8);
            out[std::size_t(y) * ow + x] = p;
        }
    return out;
}

std::vector<std::uint8_t> noise(int fw, int fh, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> rgb(std::size_t(fw) * fh * 3);
    for (auto& b : rgb) b = std::uint8_t(rng() & 0xFF);
    // Some flat runs and the extremes, as pictures have them.
    for (std::size_t i = 0; i + 30 < rgb.size(); i += 97) std::fill_n(rgb.begin() + long(i), 30, i % 2 ? 0 : 255);
    return rgb;
}

std::string name(host::Scaler::Path p) {
    switch (p) {
        case host::Scaler::Path::Portable:
            return "portable";
        case host::Scaler::Path::Sse2:
            return "SSE2";
        case host::Scaler::Path::Avx2:
            return "AVX2";
    }
    return "?";
}

std::vector<host::Scaler::Path> paths() {
    std::vector<host::Scaler::Path> out;
    for (auto p : {host::Scaler::Path::Portable, host::Scaler::Path::Sse2, host::Scaler::Path::Avx2})
        if (host::Scaler::available(p)) out.push_back(p);
    return out;
}

std::vector<std::pair<host::Scaler::Path, int>> cross(const std::vector<host::Scaler::Path>& ps,
                                                      std::initializer_list<int> pitches) {
    std::vector<std::pair<host::Scaler::Path, int>> out;
    for (auto p : ps)
        for (int pitch : pitches) out.push_back({p, pitch});
    return out;
}

// The modes' frames, and the 4:3 areas of the windows a run opens: --scale 1-6,
// fullscreen on common desktops, each mode's smallest window, and sizes a drag
// gives (odd, just above and below whole factors).
const int kFrames[][2] = {{360, 480}, {320, 200}, {720, 400}};
const int kAreas[][2] = {{320, 240},  {640, 480},  {960, 720},  {1280, 960}, {1600, 1200}, {1920, 1440},
                         {1440, 1080}, {1024, 768}, {1365, 1024}, {360, 270},  {267, 200},   {533, 400},
                         {961, 721},  {959, 719},  {721, 541},  {1001, 751}, {7, 5},       {1, 1}};

TEST(ScalerPaths, EveryPathGivesTheStraightforwardScaleAtEverySize) {
    for (const auto& f : kFrames) {
        const std::vector<std::uint8_t> rgb = noise(f[0], f[1], std::uint32_t(f[0] * 7 + f[1]));
        for (const auto& a : kAreas) {
            const std::vector<std::uint32_t> want = reference(rgb, f[0], f[1], a[0], a[1]);
            // Pitches wider than the area, as a window's surface has: rows
            // each aligned differently, and rows aligned alike.
            for (auto [path, pitch] : cross(paths(), {a[0] + 3, (a[0] + 7) / 8 * 8 + 8})) {
                std::vector<std::uint32_t> out(std::size_t(pitch) * a[1], 0xDEADBEEF);
                host::Scaler s(path);
                const host::Scaler::Span span = s.scale(rgb.data(), f[0], f[1], out.data(), pitch * 4, a[0], a[1]);
                EXPECT_EQ(span.first, 0);
                EXPECT_EQ(span.end, a[1]);
                int wrong = 0;
                for (int y = 0; y < a[1]; ++y) {
                    for (int x = 0; x < a[0] && wrong < 3; ++x)
                        if (out[std::size_t(y) * pitch + x] != want[std::size_t(y) * a[0] + x]) {
                            ADD_FAILURE() << name(path) << ", pitch " << pitch << ": " << f[0] << "x" << f[1]
                                          << " -> " << a[0] << "x" << a[1] << " pixel " << x << "," << y << std::hex
                                          << ": " << out[std::size_t(y) * pitch + x] << ", want "
                                          << want[std::size_t(y) * a[0] + x];
                            ++wrong;
                        }
                    for (int x = a[0]; x < pitch; ++x) ASSERT_EQ(out[std::size_t(y) * pitch + x], 0xDEADBEEFu);
                }
            }
        }
    }
}

// A sink that notes the rows it is told of.
struct NotedRows final : host::Scaler::RowSink {
    void rows(int first, int end) override {
        for (int y = first; y < end; ++y) seen.push_back(y);
    }
    std::vector<int> seen;
};

// Frames drawn row by row (the VGA's changed rows) end as the whole frame
// drawn at once, and only the rows made from changed rows are drawn; with a
// sink, it is told of each row drawn once, in order. Frames of rows in equal
// pairs (as a doubled scan gives) are among them, their changes making rows
// equal to their neighbours and unequal again.
TEST(ScalerPaths, ChangedRowsGiveTheWholeFrame) {
    const int fw = 360, fh = 480;
    for (const bool pairs : {false, true})
        for (const bool withSink : {false, true})
            for (const auto& a : {std::pair{960, 720}, std::pair{1440, 1080}, std::pair{533, 400}}) {
                const auto [ow, oh] = a;
                for (auto path : paths()) {
                    const std::string what = name(path) + " " + std::to_string(ow) + "x" + std::to_string(oh) +
                                             (pairs ? ", rows in pairs" : "") + (withSink ? ", a sink" : "");
                    std::vector<std::uint8_t> rgb = noise(fw, fh, 1);
                    auto row = [&](int r) { return rgb.begin() + long(r) * fw * 3; };
                    if (pairs)
                        for (int r = 1; r < fh; r += 2) std::copy(row(r - 1), row(r), row(r));
                    host::Scaler s(path);
                    std::vector<std::uint32_t> out(std::size_t(ow) * oh);
                    s.scale(rgb.data(), fw, fh, out.data(), ow * 4, ow, oh);
                    std::mt19937 rng(5);
                    for (int frame = 0; frame < 6; ++frame) {
                        std::vector<std::uint8_t> changed(fh, 0);
                        for (int r = 0; r < fh; ++r) {
                            if (rng() % 5 != 0) continue;
                            changed[std::size_t(r)] = 1;
                            const unsigned how = pairs ? rng() % 3 : 0;
                            if (how == 1 && r > 0) {
                                std::copy(row(r - 1), row(r), row(r));  // as the row above
                            } else if (how == 2 && r + 1 < fh) {
                                std::copy(row(r + 1), row(r + 2), row(r));  // as the row below
                            } else {
                                for (int i = 0; i < fw * 3; ++i) row(r)[i] = std::uint8_t(rng());
                            }
                        }
                        std::vector<std::uint32_t> before = out;
                        NotedRows noted;
                        const host::Scaler::Span span = s.scale(rgb.data(), fw, fh, out.data(), ow * 4, ow, oh,
                                                                changed.data(), withSink ? &noted : nullptr);
                        ASSERT_EQ(out, reference(rgb, fw, fh, ow, oh)) << what << ", frame " << frame;
                        std::vector<int> drawn;
                        for (int y = 0; y < oh; ++y) {
                            if (!std::equal(out.begin() + long(y) * ow, out.begin() + long(y + 1) * ow,
                                            before.begin() + long(y) * ow))
                                drawn.push_back(y);
                            if (y >= span.first && y < span.end) continue;
                            ASSERT_TRUE(std::equal(out.begin() + long(y) * ow, out.begin() + long(y + 1) * ow,
                                                   before.begin() + long(y) * ow))
                                << what;
                        }
                        if (!withSink) continue;
                        // Every row that differs was told of; each row once, in order.
                        ASSERT_TRUE(std::is_sorted(noted.seen.begin(), noted.seen.end())) << what;
                        ASSERT_EQ(std::adjacent_find(noted.seen.begin(), noted.seen.end()), noted.seen.end()) << what;
                        for (int y : drawn)
                            ASSERT_TRUE(std::binary_search(noted.seen.begin(), noted.seen.end(), y)) << what << " row " << y;
                        if (!noted.seen.empty()) {
                            EXPECT_EQ(noted.seen.front(), span.first) << what;
                            EXPECT_EQ(noted.seen.back() + 1, span.end) << what;
                        }
                    }
                }
            }
}

TEST(Scaler, WholeFactorsAreExactNearestNeighbour) {
    const int fw = 3, fh = 2;
    const std::vector<std::uint8_t> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<std::uint32_t> out(9 * 4);
    host::Scaler s;
    s.scale(rgb.data(), fw, fh, out.data(), 9 * 4, 9, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) {
            const std::uint8_t* p = &rgb[std::size_t((y / 2) * fw + x / 3) * 3];
            const std::uint32_t want = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
            EXPECT_EQ(out[std::size_t(y * 9 + x)], want) << x << "," << y;
        }
}

TEST(Scaler, TheRestIsSmoothOnlyWherePixelsMeet) {
    // Two pixels, black and white, to 5 columns: whole factor 2 (4 columns), then
    // 4 -> 5 smoothly: only the middle column is a blend.
    const std::vector<std::uint8_t> rgb = {0, 0, 0, 255, 255, 255};
    std::vector<std::uint32_t> out(5);
    host::Scaler s;
    s.scale(rgb.data(), 2, 1, out.data(), 5 * 4, 5, 1);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0u);
    EXPECT_NE(out[2], 0u);
    EXPECT_NE(out[2], 0xFFFFFFu);
    EXPECT_EQ(out[3], 0xFFFFFFu);
    EXPECT_EQ(out[4], 0xFFFFFFu);
}

}  // namespace

// Rows the scaler says repeat the row above do, over the modes and window
// sizes; made by a whole factor (a frame of 3 x 4 rows, two of them equal,
// enlarged 2 times down) they are told exactly.
TEST(Scaler, RowsThatRepeatTheRowAbove) {
    {
        const int fw = 3, fh = 4;
        std::vector<std::uint8_t> rgb(std::size_t(fw) * fh * 3);
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 11 + 1);
        std::copy(rgb.begin() + fw * 3, rgb.begin() + 2 * fw * 3, rgb.begin() + 2 * fw * 3);  // row 2 = row 1
        std::vector<std::uint32_t> out(3 * 8);
        host::Scaler s;
        s.scale(rgb.data(), fw, fh, out.data(), 3 * 4, 3, 8);
        // Output rows 2r and 2r + 1 are frame row r; rows 2-5 are all frame row 1.
        const bool want[8] = {false, true, false, true, true, true, false, true};
        for (int y = 0; y < 8; ++y) EXPECT_EQ(s.repeatsAbove(y), want[y]) << "row " << y;
    }
    for (const auto& f : kFrames) {
        std::vector<std::uint8_t> rgb = noise(f[0], f[1], 3);
        // Runs of equal rows of every length up to 5.
        for (int r = 0, run = 1; r < f[1]; r += run, run = run % 5 + 1)
            for (int i = 1; i < run && r + i < f[1]; ++i)
                std::copy(rgb.begin() + long(r) * f[0] * 3, rgb.begin() + long(r + 1) * f[0] * 3,
                          rgb.begin() + long(r + i) * f[0] * 3);
        for (const auto& a : kAreas) {
            std::vector<std::uint32_t> out(std::size_t(a[0]) * a[1]);
            host::Scaler s;
            s.scale(rgb.data(), f[0], f[1], out.data(), a[0] * 4, a[0], a[1]);
            int repeats = 0;
            for (int y = 0; y < a[1]; ++y) {
                if (!s.repeatsAbove(y)) continue;
                ++repeats;
                ASSERT_GT(y, 0);
                ASSERT_TRUE(std::equal(out.begin() + long(y) * a[0], out.begin() + long(y + 1) * a[0],
                                       out.begin() + long(y - 1) * a[0]))
                    << f[0] << "x" << f[1] << " -> " << a[0] << "x" << a[1] << " row " << y;
            }
            // Most output rows of frames this full of equal rows repeat.
            if (a[1] >= f[1]) {
                EXPECT_GT(repeats, a[1] / 3) << f[0] << "x" << f[1] << " -> " << a[0] << "x" << a[1];
            }
        }
    }
}
