// Writes the demo's song as a module file: make_song OUT.mod
#include <cstdio>
#include <exception>

#include "tools/song/compose.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_song OUT.mod\n");
        return 2;
    }
    try {
        // Both calls can throw, and they run before the file is opened, so a rejected song leaves
        // an existing OUT.mod untouched.
        const auto bytes = song::encode(song::composeSong());
        FILE* f = std::fopen(argv[1], "wb");
        // Buffered bytes may reach the disk only in fclose, so its result counts too.
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
            std::perror(argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_song: %s\n", e.what());
        return 1;
    }
    return 0;
}
