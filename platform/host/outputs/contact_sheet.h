// A contact sheet: tiles that show each scene of a run, each the frame as a
// viewer sees it in 4:3, labelled with its virtual time, laid out in rows and
// saved as one PNG. The tiles are one for each scene (a scene begins where
// the mode changes or the picture becomes unlike every scene before; its tile
// is its frame with the most on screen), then frames at even times between
// them where the picture moved on, and last the screen at the end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame.h"

namespace host {

class ContactSheet {
public:
    static constexpr int kCellW = 192, kCellH = 144, kLabelH = 12, kColumns = 6, kGap = 4;
    // At most this many tiles, the end's included.
    static constexpr std::size_t kMaxTiles = 24;

    // `interval`: the spacing of the tiles at even times.
    explicit ContactSheet(pc::Ticks interval = 2 * pc::kSecond) : interval_(interval) {}
    // Looks at each frame of the run, in order.
    void offer(const pc::Frame& f);
    // The screen at the end of the run, at `at`; `textScreen` when the card is
    // in a text mode then.
    void take(const std::uint8_t* rgb, int width, int height, pc::Ticks at, bool textScreen);

    // The tiles the sheet shows, in time order.
    struct Tile {
        pc::Ticks at = 0;
        std::string label;
        bool end = false;
        std::vector<std::uint8_t> rgb;  // kCellW x kCellH
    };
    std::vector<Tile> tiles() const;
    std::size_t cells() const { return tiles().size(); }
    bool save(const std::string& path, std::string& error) const;

private:
    // A few points of a frame, spread over it: enough to see a large change.
    static constexpr int kSigW = 32, kSigH = 24;
    using Signature = std::array<std::uint8_t, kSigW * kSigH * 3>;
    struct Candidate {
        Tile tile;
        Signature sig{};
    };
    static Signature signature(const std::uint8_t* rgb, int width, int height);
    static Candidate candidate(const std::uint8_t* rgb, int width, int height, pc::Ticks at, std::string label);

    pc::Ticks interval_;
    pc::Ticks nextEven_ = 0;
    int modeW_ = 0, modeH_ = 0;
    Signature lastSig_{};
    std::vector<Candidate> scenes_, evens_;
    // The scene under way: its best frame so far, the one with the most on
    // screen (furthest from black), kept whole until the next scene begins.
    struct Pending {
        std::vector<std::uint8_t> rgb;
        int width = 0, height = 0;
        pc::Ticks at = 0;
        Signature sig{};
        int score = -1;
    };
    Pending pending_;
    void closeScene();
    std::vector<Candidate> end_;  // the screen at the end: none or one
};

}  // namespace host
