// Writes the pictures as PNG in the intro's colours, to look at them:
//   picture_preview DIR  ->  DIR/title-blue.png, planet-blue.png, planet-red.png
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/view/png.h"
#include "tools/pictures/art.h"

namespace {

// The loop below reads a fixed kWidth * kHeight entries, so pic must hold at least that many. Each
// index picks three 6-bit components from pal.
bool write(const std::string& path, const art::Indices& pic, const art::Palette& pal) {
    std::vector<std::uint8_t> rgb(art::kWidth * art::kHeight * 3);
    for (int i = 0; i < art::kWidth * art::kHeight; ++i)
        for (int k = 0; k < 3; ++k) {
            const int v = pal[pic[i]][k];
            // Widens 6 bits to 8 by repeating the top two bits at the bottom, so the full range is
            // reached: 0 stays 0, 32 becomes 130 and 63 becomes 255.
            rgb[i * 3 + k] = std::uint8_t((v << 2) | (v >> 4));
        }
    std::string error;
    if (!host::writePng(path, rgb.data(), art::kWidth, art::kHeight, error)) {
        std::fprintf(stderr, "picture_preview: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture_preview DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const auto title = art::TitlePicture();
    const auto planet = art::PlanetPicture();
    // The chain stops at the first failure, leaving the files already written in place.
    const bool ok = write(dir + "/title-blue.png", title, art::IntroPalette(false)) &&
                    write(dir + "/planet-blue.png", planet, art::IntroPalette(false)) &&
                    write(dir + "/planet-red.png", planet, art::IntroPalette(true));
    return ok ? 0 : 1;
}
