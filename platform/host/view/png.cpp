#include "platform/host/view/png.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace host {

namespace {

// The image as palette indices when it has at most 256 colours (a frame of the
// card always has): false when it has more.
bool toPalette(const std::uint8_t* rgb, std::size_t pixels, std::vector<png_color>& palette,
               std::vector<std::uint8_t>& indices) {
    // Open addressing over 1024 slots, keyed by the 24-bit colour.
    constexpr std::uint32_t kSlots = 1024, kEmpty = 0xFFFFFFFFu;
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
        if (key != lastKey) {
            std::uint32_t slot = (key * 2654435761u) >> 22;
            while (keys[slot] != key && keys[slot] != kEmpty) slot = (slot + 1) & (kSlots - 1);
            if (keys[slot] == kEmpty) {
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

// libpng's complaints kept for our own message instead of its lines on stderr.
struct PngTrouble {
    std::string error;
    int savedErrno = 0;
};

[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* trouble = static_cast<PngTrouble*>(png_get_error_ptr(png));
    trouble->savedErrno = errno;
    trouble->error = message ? message : "libpng failed";
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// One PNG being written; the setjmp of libpng's errors lives in encode,
// whose only local is this.
struct PngJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE* file = nullptr;
    const std::uint8_t* rgb = nullptr;
    int width = 0, height = 0;
    bool indexed = false;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> indices;
};

bool encode(PngJob& job) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_init_io(job.png, job.file);
    png_set_IHDR(job.png, job.info, png_uint_32(job.width), png_uint_32(job.height), 8,
                 job.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job.indexed) {
        png_set_PLTE(job.png, job.info, job.palette.data(), int(job.palette.size()));
        // Indices of a few colours in long runs: no filter, the fastest deflate.
        png_set_filter(job.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(job.png, Z_BEST_SPEED);
    }
    png_write_info(job.png, job.info);
    for (int y = 0; y < job.height; ++y) {
        const std::uint8_t* row = job.indexed ? job.indices.data() + std::size_t(y) * std::size_t(job.width)
                                              : job.rgb + std::size_t(y) * std::size_t(job.width) * 3;
        png_write_row(job.png, const_cast<png_bytep>(row));
    }
    png_write_end(job.png, nullptr);
    return true;
}

}  // namespace

bool writePng(const std::string& path, const std::uint8_t* rgb, int width, int height, std::string& error) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    PngJob job;
    job.file = file.get();
    job.rgb = rgb;
    job.width = width;
    job.height = height;
    job.indexed = toPalette(rgb, std::size_t(width) * std::size_t(height), job.palette, job.indices);
    PngTrouble trouble;
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &trouble, &onPngError, &onPngWarning);
    job.info = job.png ? png_create_info_struct(job.png) : nullptr;
    if (!job.png || !job.info) {
        png_destroy_write_struct(&job.png, &job.info);
        error = "cannot write '" + path + "': out of memory";
        return false;
    }
    errno = 0;
    const bool written = encode(job);
    png_destroy_write_struct(&job.png, &job.info);
    if (!written) {
        // A failed write leaves its errno (a full disk); else libpng's reason.
        error = "cannot write '" + path + "': " +
                (trouble.savedErrno ? std::string(std::strerror(trouble.savedErrno)) : trouble.error);
        return false;
    }
    if (std::fflush(file.get()) != 0) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace host
