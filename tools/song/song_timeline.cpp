// Writes the timeline of a song played for nobody, to build into the programs
// with it: song_timeline IN.mod OUT.timeline
#include <cstdio>
#include <string>
#include <vector>

#include "platform/player/module_song.h"

namespace {

// Fifteen minutes of ticks at 50 a second: past that a run brings libxmp to
// the tick reached and plays on with it.
constexpr std::int64_t kLimit = 15 * 60 * 50;

bool readFile(const char* path, std::vector<std::uint8_t>& bytes) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: song_timeline IN.mod OUT.timeline\n");
        return 2;
    }
    std::vector<std::uint8_t> module;
    if (!readFile(argv[1], module)) {
        std::perror(argv[1]);
        return 1;
    }
    std::string error;
    auto song = pc::ModuleSong::load(module, error);
    if (!song) {
        std::fprintf(stderr, "song_timeline: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const auto ticks = song->quietTimeline(kLimit);
    const auto bytes = song->encodeTimeline(ticks);
    FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
