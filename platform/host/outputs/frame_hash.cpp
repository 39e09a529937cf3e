#include "platform/host/outputs/frame_hash.h"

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

}  // namespace host
