// Writes the intro's pictures as PCX files:
//   make_pictures DIR  ->  DIR/korvex02.dat (the title) and DIR/korvex01.dat
#include <cstdio>
#include <string>
#include <vector>

#include "tools/pcx/pcx.h"
#include "tools/pictures/art.h"

namespace {

constexpr std::size_t kMaxBody = 64000;

bool write(const std::string& path, const art::Indices& pixels) {
    pcx::Image image;
    image.width = art::kWidth;
    image.height = art::kHeight;
    image.pixels = pixels;
    // The intro never applies the stored palette; it holds the blue one for viewers.
    const art::Palette pal = art::IntroPalette(false);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) image.palette[i * 3 + k] = std::uint8_t((pal[i][k] << 2) | (pal[i][k] >> 4));
    std::string error;
    std::vector<std::uint8_t> bytes;
    if (!pcx::encode(image, bytes, error)) {
        std::fprintf(stderr, "make_pictures: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    // The intro's loader holds a body of at most 64000 bytes.
    const std::size_t body = bytes.size() - pcx::kHeaderSize - pcx::kPaletteSize;
    if (body > kMaxBody) {
        std::fprintf(stderr, "make_pictures: %s: the pixel data takes %zu bytes, more than the %zu the intro loads\n",
                     path.c_str(), body, kMaxBody);
        return false;
    }
    if (!pcx::writeFile(path, image, error)) {
        std::fprintf(stderr, "make_pictures: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    return write(dir + "/korvex02.dat", art::TitlePicture()) && write(dir + "/korvex01.dat", art::PlanetPicture())
               ? 0
               : 1;
}
