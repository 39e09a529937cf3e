/*
 * Writes an RGB picture as a PNG through libpng. toPalette first tries to turn the pixels into
 * one-byte palette indices, and its answer settles the colour type, the palette and which buffer
 * the rows come from. Pictures of more than 256 colours are written as plain RGB.
 */
#include "platform/host/outputs/png.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace host {

namespace {

// The image as palette indices when it has at most 256 colours (a frame of the
// card always has): false when it has more.
bool toPalette(const std::uint8_t* rgb, std::size_t pixels, std::vector<png_color>& palette,
               std::vector<std::uint8_t>& indices) {
    // Open addressing over 1024 slots, keyed by the 24-bit colour.
    constexpr std::uint32_t kSlots = 1024, kEmpty = 0xFFFFFFFFu;
    // A colour has 24 bits, so kEmpty can never be one. At most 256 of the 1024 slots fill up, so
    // a search always ends at its colour or a free slot.
    std::array<std::uint32_t, kSlots> keys;
    std::array<std::uint8_t, kSlots> slotIndex{};
    keys.fill(kEmpty);
    palette.clear();
    indices.resize(pixels);
    std::uint32_t lastKey = kEmpty;
    std::uint8_t lastIndex = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = rgb + i * 3;
        const std::uint32_t key = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        // Neighbouring pixels are often equal and skip the lookup. lastKey starts as kEmpty, so
        // the first pixel is always looked up.
        if (key != lastKey) {
            // The product wraps at 32 bits and its top ten give a slot from 0 to 1023: key 1 lands
            // in slot 632.
            std::uint32_t slot = (key * 2654435761u) >> 22;
            while (keys[slot] != key && keys[slot] != kEmpty) slot = (slot + 1) & (kSlots - 1);
            if (keys[slot] == kEmpty) {
                // The 257th colour ends the attempt; the half-filled palette and indices are then
                // not used.
                if (palette.size() == 256) return false;
                keys[slot] = key;
                slotIndex[slot] = std::uint8_t(palette.size());
                palette.push_back(png_color{p[0], p[1], p[2]});
            }
            lastKey = key;
            lastIndex = slotIndex[slot];
        }
        indices[i] = lastIndex;
    }
    return true;
}

}  // namespace

bool writePng(const std::string& path, const std::uint8_t* rgb, int width, int height, std::string& error) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    std::vector<png_color> palette;
    std::vector<std::uint8_t> indices;
    const bool indexed = toPalette(rgb, pixels, palette, indices);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write '" + path + "': out of memory";
        return false;
    }
    // libpng reports an error by jumping back here. The file and the vectors are made before this
    // point, because a jump past their destructors would be undefined.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write '" + path + "'";
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) {
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        // Indices of a few colours in long runs: no filter, the fastest deflate.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, Z_BEST_SPEED);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = indexed ? indices.data() + std::size_t(y) * std::size_t(width)
                                          : rgb + std::size_t(y) * std::size_t(width) * 3;
        png_write_row(png, const_cast<png_bytep>(row));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The unique_ptr ignores what fclose returns, so bytes still buffered are flushed here, where
    // a failure can be reported.
    if (std::fflush(file.get()) != 0) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace host
