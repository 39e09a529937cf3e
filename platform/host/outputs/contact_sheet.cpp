#include "platform/host/outputs/contact_sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/host/view/png.h"
#include "platform/host/view/view_image.h"
#include "platform/rom/rom_data.h"

namespace host {

namespace {

constexpr std::uint8_t kBackground = 40, kInk = 220;
constexpr std::uint8_t kEndInk[3] = {255, 200, 64};

// A change of the picture this large (the mean difference of the signature's
// points, 0 to 255) is a new scene, when no tile so far looks like it.
constexpr int kSceneChange = 20;
// A tile at an even time is left out when its picture is the same as the
// tile's before it: fewer than 1 in this many of its pixels differ visibly.
constexpr int kSamePicture = 2000;

std::string seconds(pc::Ticks t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", double(t) / double(pc::kSecond));
    return text;
}

// Text in the BIOS's 8 x 8 font into an RGB image of width w, clipped to `maxChars`.
void drawText(std::uint8_t* rgb, int w, int x0, int y0, const std::string& text, int maxChars,
              const std::uint8_t ink[3]) {
    for (int i = 0; i < int(text.size()) && i < maxChars; ++i) {
        const unsigned char* glyph = kVgaFont8x8 + 8 * static_cast<unsigned char>(text[std::size_t(i)]);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (glyph[y] & (0x80 >> x)) {
                    std::uint8_t* p = rgb + (std::size_t(y0 + y) * w + std::size_t(x0 + 8 * i + x)) * 3;
                    std::copy(ink, ink + 3, p);
                }
    }
}

// How far apart two pictures are: the percentage of their points that differ
// visibly (in any component by more than 32 of 255).
template <class Sig>
int distance(const Sig& a, const Sig& b) {
    int differ = 0;
    for (std::size_t i = 0; i + 2 < a.size(); i += 3)
        if (std::abs(a[i] - b[i]) > 32 || std::abs(a[i + 1] - b[i + 1]) > 32 || std::abs(a[i + 2] - b[i + 2]) > 32)
            ++differ;
    return int(differ * 100 / int(a.size() / 3));
}

// How much a picture shows: the mean of its components.
template <class Sig>
int brightness(const Sig& s) {
    long sum = 0;
    for (std::uint8_t v : s) sum += v;
    return int(sum / long(s.size()));
}

// A black screen shows nothing (a mode being set, a fade's end).
template <class Sig>
bool blackPicture(const Sig& s) {
    return std::all_of(s.begin(), s.end(), [](std::uint8_t v) { return v < 16; });
}

// Whether two tiles show the same picture.
bool samePicture(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t differ = 0;
    for (std::size_t p = 0; p + 2 < a.size(); p += 3)
        if (std::abs(a[p] - b[p]) > 24 || std::abs(a[p + 1] - b[p + 1]) > 24 || std::abs(a[p + 2] - b[p + 2]) > 24)
            ++differ;
    return differ * kSamePicture < a.size() / 3;
}

}  // namespace

ContactSheet::Signature ContactSheet::signature(const std::uint8_t* rgb, int width, int height) {
    // Each point the brightest of a patch of 4 x 2 pixels, component by
    // component: thin lines and every other row lit still show.
    Signature s{};
    const int pw = std::min(4, width), ph = std::min(2, height);
    for (int y = 0; y < kSigH; ++y) {
        const int y0 = std::min(y * height / kSigH, height - ph);
        for (int dy = 0; dy < ph; ++dy) {
            const std::uint8_t* row = rgb + std::size_t(y0 + dy) * std::size_t(width) * 3;
            std::uint8_t* out = s.data() + std::size_t(y) * kSigW * 3;
            for (int x = 0; x < kSigW; ++x, out += 3) {
                const std::uint8_t* p = row + std::size_t(std::min(x * width / kSigW, width - pw)) * 3;
                for (int i = 0; i < pw * 3; i += 3) {
                    out[0] = std::max(out[0], p[i]);
                    out[1] = std::max(out[1], p[i + 1]);
                    out[2] = std::max(out[2], p[i + 2]);
                }
            }
        }
    }
    return s;
}

ContactSheet::Candidate ContactSheet::candidate(const std::uint8_t* rgb, int width, int height, pc::Ticks at,
                                                std::string label) {
    ViewImage view(kCellW, kCellH);
    view.draw(rgb, width, height);
    return {Tile{at, std::move(label), false, view.rgb()}, signature(rgb, width, height)};
}

void ContactSheet::closeScene() {
    if (pending_.score < 0) return;
    if (blackPicture(pending_.sig)) {
        pending_.score = -1;
        return;
    }
    scenes_.push_back(candidate(pending_.rgb.data(), pending_.width, pending_.height, pending_.at, seconds(pending_.at)));
    pending_.score = -1;
}

void ContactSheet::offer(const pc::Frame& f) {
    if (f.width <= 0 || f.height <= 0 || !f.rgb) return;
    const bool modeChange = f.width != modeW_ || f.height != modeH_;
    modeW_ = f.width;
    modeH_ = f.height;
    if (f.changed || modeChange) {
        lastSig_ = signature(f.rgb, f.width, f.height);
        // A new scene: another mode, or a picture unlike every scene so far.
        auto unlike = [&](const Signature& s) { return distance(s, lastSig_) > kSceneChange; };
        const bool scene = modeChange || (std::all_of(scenes_.begin(), scenes_.end(),
                                                      [&](const Candidate& c) { return unlike(c.sig); }) &&
                                          (pending_.score < 0 || unlike(pending_.sig)));
        if (scene) closeScene();
        const int score = brightness(lastSig_);
        if (scene || score > pending_.score) {
            pending_.rgb.assign(f.rgb, f.rgb + std::size_t(f.width) * f.height * 3);
            pending_.width = f.width;
            pending_.height = f.height;
            pending_.at = f.end;
            pending_.sig = lastSig_;
            pending_.score = score;
        }
    }
    // Even times: the frame on screen at each; a long run spaces them out.
    if (f.end > nextEven_) {
        evens_.push_back(candidate(f.rgb, f.width, f.height, nextEven_, seconds(nextEven_)));
        while (nextEven_ < f.end) nextEven_ += interval_;
        if (evens_.size() > 4 * kMaxTiles) {
            std::vector<Candidate> kept;
            for (std::size_t i = 0; i < evens_.size(); i += 2) kept.push_back(std::move(evens_[i]));
            evens_ = std::move(kept);
            interval_ *= 2;
        }
    }
}

void ContactSheet::take(const std::uint8_t* rgb, int width, int height, pc::Ticks at, bool textScreen) {
    if (width <= 0 || height <= 0 || !rgb) return;
    closeScene();
    end_.clear();
    end_.push_back(candidate(rgb, width, height, at, seconds(at) + ": the end"));
    Tile& end = end_.back().tile;
    end.end = true;
    // An empty screen at the end says so, not to be taken for a fault.
    const bool empty = std::all_of(end.rgb.begin(), end.rgb.end(), [](std::uint8_t v) { return v < 16; });
    if (empty) {
        const std::uint8_t grey[3] = {160, 160, 160};
        const std::string lines[2] = {"the end of the run", textScreen ? "(an empty text screen)" : "(an empty screen)"};
        for (int i = 0; i < 2; ++i)
            drawText(end.rgb.data(), kCellW, (kCellW - 8 * int(lines[i].size())) / 2, kCellH / 2 - 10 + 12 * i, lines[i],
                     kCellW / 8, grey);
    }
}

std::vector<ContactSheet::Tile> ContactSheet::tiles() const {
    // The scenes first (as many as there is room for beside the end), then
    // the even times that fall furthest from any tile, while there is room
    // and the picture moved on since the tile before.
    std::vector<const Candidate*> chosen;
    const std::size_t room = kMaxTiles - end_.size();
    for (std::size_t i = 0; i < scenes_.size() && chosen.size() < room; ++i) chosen.push_back(&scenes_[i]);
    // The scene under way, when the run has not ended yet (take).
    std::vector<Candidate> open;
    if (pending_.score >= 0 && !blackPicture(pending_.sig) && chosen.size() < room) {
        open.push_back(candidate(pending_.rgb.data(), pending_.width, pending_.height, pending_.at, seconds(pending_.at)));
        chosen.push_back(&open.back());
    }
    for (const Candidate& e : end_) chosen.push_back(&e);
    auto byTime = [](const Candidate* a, const Candidate* b) { return a->tile.at < b->tile.at; };
    std::vector<const Candidate*> evens;
    for (const Candidate& e : evens_) evens.push_back(&e);
    while (chosen.size() < kMaxTiles && !evens.empty()) {
        std::sort(chosen.begin(), chosen.end(), byTime);
        // The even time furthest from its nearest tile.
        std::size_t best = evens.size();
        pc::Ticks bestGap = 0;
        for (std::size_t i = 0; i < evens.size(); ++i) {
            pc::Ticks gap = -1;
            for (const Candidate* c : chosen) {
                const pc::Ticks d = c->tile.at > evens[i]->tile.at ? c->tile.at - evens[i]->tile.at
                                                                   : evens[i]->tile.at - c->tile.at;
                if (gap < 0 || d < gap) gap = d;
            }
            if (gap < 0) gap = evens[i]->tile.at + 1;
            if (gap > bestGap) {
                bestGap = gap;
                best = i;
            }
        }
        // Closer than half the spacing to a tile: the time is shown already.
        if (best == evens.size() || 2 * bestGap < interval_) break;
        const Candidate* e = evens[best];
        evens.erase(evens.begin() + std::ptrdiff_t(best));
        const Candidate* before = nullptr;
        for (const Candidate* c : chosen)
            if (c->tile.at <= e->tile.at) before = c;
        if (before && samePicture(before->tile.rgb, e->tile.rgb)) continue;
        if (blackPicture(e->sig)) continue;
        chosen.push_back(e);
    }
    std::sort(chosen.begin(), chosen.end(), byTime);
    std::vector<Tile> out;
    for (const Candidate* c : chosen) out.push_back(c->tile);
    // The end last, whatever time the tiles before it carry.
    std::stable_partition(out.begin(), out.end(), [](const Tile& t) { return !t.end; });
    return out;
}

bool ContactSheet::save(const std::string& path, std::string& error) const {
    const std::vector<Tile> cells = tiles();
    const int n = int(cells.size());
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
    const std::uint8_t ink[3] = {kInk, kInk, kInk};
    for (int i = 0; i < n; ++i) {
        const int ox = kGap + (i % kColumns) * (kCellW + kGap);
        const int oy = kGap + (i / kColumns) * (rowH + kGap);
        const Tile& cell = cells[std::size_t(i)];
        for (int y = 0; y < kCellH; ++y) {
            const std::uint8_t* s = cell.rgb.data() + std::size_t(y) * kCellW * 3;
            std::copy(s, s + kCellW * 3, sheet.data() + (std::size_t(oy + y) * w + ox) * 3);
        }
        drawText(sheet.data(), w, ox, oy + kCellH + 2, cell.label, kCellW / 8, cell.end ? kEndInk : ink);
    }
    return writePng(path, sheet.data(), w, h, error);
}

}  // namespace host
