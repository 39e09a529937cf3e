// The frame log's hash of a frame: XXH3-64 of its RGB bytes, row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/frame.h"
#include "platform/host/outputs/block_hash.h"

namespace host {

std::uint64_t frameHash(const std::uint8_t* rgb, int width, int height);

// The hashes of a run's frames in order: a frame that is the same as the one
// before it keeps that one's hash without hashing its bytes again.
class FrameHasher {
public:
    std::uint64_t operator()(const std::uint8_t* rgb, int width, int height, bool changed) {
        if (changed || !have_) {
            last_ = frameHash(rgb, width, height);
            have_ = true;
        }
        after_.reset();
        return last_;
    }
    // A frame of the card's: after the frame just before it (the next number,
    // the same picture and size), only the blocks of the rows it marks changed
    // are hashed again.
    std::uint64_t operator()(const pc::Frame& f);

private:
    std::uint64_t last_ = 0;
    bool have_ = false;
    // The frame the block sums are of: its number, picture and size.
    struct Seen {
        std::uint64_t number;
        const std::uint8_t* rgb;
        int width, height;
    };
    std::optional<Seen> after_;
    BlockHash blocks_;
};

}  // namespace host
