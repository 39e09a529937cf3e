// Writes the programs' icon as a PNG for the desktop entries: make_icon FILE SIZE.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/view/png.h"
#include "platform/host/window/icon.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon FILE SIZE\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 8 || size > 1024) {
        std::fprintf(stderr, "make_icon: bad size '%s'\n", argv[2]);
        return 2;
    }
    const std::vector<std::uint8_t> rgba = host::drawIcon(size);
    // On a dark desktop background: the rounded corners blend into black.
    std::vector<std::uint8_t> rgb(std::size_t(size) * size * 3);
    for (std::size_t i = 0; i < std::size_t(size) * size; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = std::uint8_t(rgba[i * 4 + c] * rgba[i * 4 + 3] / 255);
    std::string error;
    if (!host::writePng(argv[1], rgb.data(), size, size, error)) {
        std::fprintf(stderr, "make_icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
