// A contact sheet: frames taken at a fixed interval of virtual time, each
// shrunk into a 4:3 cell, laid out in rows, saved as one PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vga/vga.h"

namespace host {

class ContactSheet {
public:
    static constexpr int kCellW = 160, kCellH = 120, kColumns = 6, kGap = 4;

    explicit ContactSheet(pc::Ticks interval = 2 * pc::kSecond) : interval_(interval) {}
    // Takes the frame when it is the first at or after the next sampling time.
    void offer(const pc::Frame& f);
    // Takes the frame whatever the time (the frame on screen at the end).
    void take(const std::uint8_t* rgb, int width, int height);
    std::size_t cells() const { return cells_.size(); }
    bool save(const std::string& path, std::string& error) const;

private:
    pc::Ticks interval_;
    pc::Ticks next_ = 0;
    std::vector<std::vector<std::uint8_t>> cells_;
};

}  // namespace host
