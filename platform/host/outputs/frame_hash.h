// The frame log's hash of a frame: XXH3-64 of its RGB bytes, row by row.
#pragma once

#include <cstddef>
#include <cstdint>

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
        return last_;
    }

private:
    std::uint64_t last_ = 0;
    bool have_ = false;
};

}  // namespace host
