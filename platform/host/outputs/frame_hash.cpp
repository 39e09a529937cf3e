#include "platform/host/outputs/frame_hash.h"

#include <algorithm>

// On x86-64 the hash comes from libxxhash, whose entry picks the widest vector
// unit the processor has (SSE2, AVX2, AVX-512) when first called; elsewhere (the
// web build) it is compiled in from the header. Both give the same XXH3-64.
#if defined(__x86_64__) && !defined(DEMO_XXHASH_INLINE)
#include <xxh_x86dispatch.h>
#define DEMO_XXH3_64 XXH3_64bits_dispatch
#else
#ifndef XXH_INLINE_ALL
#define XXH_INLINE_ALL
#endif
#include <xxhash.h>
#define DEMO_XXH3_64 XXH3_64bits
#endif

namespace host {

std::uint64_t frameHash(const std::uint8_t* rgb, int width, int height) {
    return DEMO_XXH3_64(rgb, std::size_t(width) * std::size_t(height) * 3);
}

std::uint64_t FrameHasher::operator()(const pc::Frame& f) {
    const std::size_t row = std::size_t(f.width) * 3, bytes = row * std::size_t(std::max(f.height, 0));
    const bool follows = after_ && have_ && after_->number + 1 == f.number && after_->rgb == f.rgb &&
                         after_->width == f.width && after_->height == f.height;
    if (bytes < BlockHash::kMinLength || !f.rgb) {
        (*this)(f.rgb, f.width, f.height, f.changed || !follows);
        return last_;
    }
    if (!follows || !f.rowsChanged) {
        blocks_.reset(bytes);
        last_ = blocks_.hash(f.rgb);
    } else if (f.changed) {
        // Each run of changed rows at once.
        for (int r = 0; r < f.height;) {
            if (!f.rowsChanged[r]) {
                ++r;
                continue;
            }
            int end = r + 1;
            while (end < f.height && f.rowsChanged[end]) ++end;
            blocks_.changed(std::size_t(r) * row, std::size_t(end) * row);
            r = end;
        }
        last_ = blocks_.hash(f.rgb);
    }
    have_ = true;
    after_ = Seen{f.number, f.rgb, f.width, f.height};
    return last_;
}

}  // namespace host
