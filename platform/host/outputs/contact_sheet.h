// A contact sheet: the frame on screen at every interval of virtual time, each
// as a viewer sees it in a 4:3 tile labelled with its time, laid out in rows,
// saved as one PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vga/vga.h"

namespace host {

class ContactSheet {
public:
    static constexpr int kCellW = 192, kCellH = 144, kLabelH = 12, kColumns = 6, kGap = 4;

    explicit ContactSheet(pc::Ticks interval = 2 * pc::kSecond) : interval_(interval) {}
    // Takes the frame when it is the one on screen at the next sampling time.
    void offer(const pc::Frame& f);
    // Takes a picture whatever the time: the screen at the end of the run, at
    // `at`; `textScreen` when the card is in a text mode then.
    void take(const std::uint8_t* rgb, int width, int height, pc::Ticks at, bool textScreen);
    std::size_t cells() const { return cells_.size(); }
    bool save(const std::string& path, std::string& error) const;

private:
    struct Cell {
        std::vector<std::uint8_t> rgb;  // kCellW x kCellH
        std::string label;
    };
    void add(const std::uint8_t* rgb, int width, int height, std::string label);

    pc::Ticks interval_;
    pc::Ticks next_ = 0;
    std::vector<Cell> cells_;
};

}  // namespace host
