#include "platform/host/outputs/frame_hash.h"

#ifndef XXH_INLINE_ALL
#define XXH_INLINE_ALL
#endif
#include <xxhash.h>

namespace host {

std::uint64_t frameHash(const std::uint8_t* rgb, int width, int height) {
    return XXH3_64bits(rgb, std::size_t(width) * std::size_t(height) * 3);
}

}  // namespace host
