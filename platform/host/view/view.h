// Where a frame goes in the window: every mode fills the same 4:3 area, black
// bars where the window's shape differs, and a sharp scale (nearest-neighbour
// at the largest integer factor that fits, then a smooth scale for the rest).
#pragma once

#include <algorithm>

namespace host {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

// The largest 4:3 rectangle centred in a window of w x h.
constexpr Rect letterbox(int w, int h) {
    if (w <= 0 || h <= 0) return {};
    Rect r;
    if (w * 3 >= h * 4) {  // wider than 4:3: bars left and right
        r.h = h;
        r.w = (h * 4 + 1) / 3;
        if (r.w > w) r.w = w;
    } else {  // taller: bars top and bottom
        r.w = w;
        r.h = (w * 3 + 2) / 4;
        if (r.h > h) r.h = h;
    }
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

// The integer factors for the nearest-neighbour step: a frame of fw x fh is
// first enlarged to (fw * x) x (fh * y), at most the size of the area.
struct Prescale {
    int x = 1, y = 1;
    bool operator==(const Prescale&) const = default;
};
constexpr Prescale prescale(int fw, int fh, const Rect& area) {
    if (fw <= 0 || fh <= 0) return {};
    return {std::max(1, area.w / fw), std::max(1, area.h / fh)};
}

// The first window size for --scale N: N times 320 x 240, the 4:3 area of the
// 320 x 200 mode.
constexpr Rect initialWindow(int scale) { return {0, 0, 320 * scale, 240 * scale}; }

// The first window for --scale N on a desktop whose usable area is `usable`:
// the largest scale up to N whose window fits with room for a title bar above
// it (at least scale 1), centred in the usable area.
constexpr int kTitleBarRoom = 48;
constexpr Rect firstWindow(int scale, const Rect& usable) {
    Rect r = initialWindow(std::max(1, scale));
    if (usable.w <= 0 || usable.h <= 0) return r;
    while (scale > 1 && (r.w > usable.w || r.h > usable.h - kTitleBarRoom)) r = initialWindow(--scale);
    r.x = usable.x + std::max(0, (usable.w - r.w) / 2);
    r.y = usable.y + std::max(kTitleBarRoom / 2, (usable.h - r.h) / 2);
    return r;
}

// A window point in a frame of fw x fh shown in `area`: x and y in frame
// pixels, clamped to the frame.
struct Point {
    double x = 0, y = 0;
};
constexpr Point toFrame(int wx, int wy, const Rect& area, int fw, int fh) {
    if (area.w <= 0 || area.h <= 0) return {};
    double x = (wx - area.x + 0.5) * fw / area.w;
    double y = (wy - area.y + 0.5) * fh / area.h;
    return {std::clamp(x, 0.0, double(fw) - 1e-9), std::clamp(y, 0.0, double(fh) - 1e-9)};
}

}  // namespace host
