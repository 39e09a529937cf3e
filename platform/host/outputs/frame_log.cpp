/*
 * Formats one frame as a line of text, its end time divided down to microseconds; a formatting
 * error gives an empty string.
 */
#include "platform/host/outputs/frame_log.h"

#include <cinttypes>
#include <cstdio>

namespace host {

std::string frameLogLine(const pc::Frame& f, std::uint64_t hash) {
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%" PRIu64 " %" PRId64 " %d %d %.2f %016" PRIx64 "\n", f.number,
                                f.end / pc::kMicrosecond, f.width, f.height, f.hz, hash);
    return std::string(line, n > 0 ? std::size_t(n) : 0);
}

}  // namespace host
