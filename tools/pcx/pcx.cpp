/*
 * Turns an indexed picture into the bytes of a PCX file and puts them on disk. encode checks the
 * picture, then lays down header, coded lines, marker and palette in that order, as a reader finds
 * the last two from the end. writeFile encodes in memory before it opens the path, so a refused
 * picture leaves an existing file untouched. Failures come back as false with a text in error.
 */
#include "tools/pcx/pcx.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pcx {

namespace {

// Overwrites two bytes, low one first; out must already reach at + 1, which is why encode sizes
// the header before it sets a field.
void put16(std::vector<std::uint8_t>& out, std::size_t at, int v) {
    out[at] = std::uint8_t(v & 0xFF);
    out[at + 1] = std::uint8_t((v >> 8) & 0xFF);
}

// Header field offsets (little-endian words).
constexpr std::size_t kXmin = 4, kYmin = 6, kXmax = 8, kYmax = 10, kHdpi = 12, kVdpi = 14;
constexpr std::size_t kEgaPalette = 16;  // 48 bytes: the first 16 colours
constexpr std::size_t kPlanes = 65, kBytesPerLine = 66, kPaletteInfo = 68;
constexpr std::size_t kScreenWidth = 70, kScreenHeight = 72;

}  // namespace

void encodeLine(const std::uint8_t* line, std::size_t count, std::vector<std::uint8_t>& out) {
    std::size_t i = 0;
    while (i < count) {
        const std::uint8_t v = line[i];
        std::size_t run = 1;
        while (i + run < count && run < std::size_t(kMaxRun) && line[i + run] == v) ++run;
        // A count of at most 63 fits the six bits under the flag, so the OR loses nothing: five
        // pixels give C5h.
        if (run > 1 || v >= kRunFlag) out.push_back(std::uint8_t(kRunFlag | run));
        out.push_back(v);
        i += run;
    }
}

bool encode(const Image& image, std::vector<std::uint8_t>& out, std::string& error) {
    // Runs before the casts below, where a negative size would become a huge one.
    if (image.width < 1 || image.width > kMaxWidth || image.height < 1 || image.height > kMaxHeight) {
        error = "a PCX picture must be 1-" + std::to_string(kMaxWidth) + " pixels wide and 1-" +
                std::to_string(kMaxHeight) + " high, not " + std::to_string(image.width) + "x" +
                std::to_string(image.height);
        return false;
    }
    const std::size_t w = std::size_t(image.width), h = std::size_t(image.height);
    if (image.pixels.size() != w * h) {
        error = "the picture holds " + std::to_string(image.pixels.size()) + " pixels, not " +
                std::to_string(w) + "x" + std::to_string(h);
        return false;
    }
    if (image.dpi < 0 || image.dpi > 0xFFFF) {
        error = "resolution " + std::to_string(image.dpi) + " does not fit a PCX header";
        return false;
    }

    // Drops what the caller's vector held and zeroes the header, so the reserved and filler bytes
    // need no writing.
    out.assign(kHeaderSize, 0);
    out[0] = kManufacturer;
    out[1] = kVersion;
    out[2] = kEncodingRle;
    out[3] = 8;  // bits per pixel and plane
    put16(out, kXmin, 0);
    put16(out, kYmin, 0);
    put16(out, kXmax, image.width - 1);
    put16(out, kYmax, image.height - 1);
    put16(out, kHdpi, image.dpi);
    put16(out, kVdpi, image.dpi);
    std::memcpy(&out[kEgaPalette], image.palette.data(), 48);
    out[kPlanes] = 1;
    const int bpl = bytesPerLine(image.width);
    put16(out, kBytesPerLine, bpl);
    put16(out, kPaletteInfo, 1);  // colour
    put16(out, kScreenWidth, 0);
    put16(out, kScreenHeight, 0);

    std::vector<std::uint8_t> line(std::size_t(bpl), 0);  // the pad byte of an odd width stays 0
    for (std::size_t y = 0; y < h; ++y) {
        std::memcpy(line.data(), &image.pixels[y * w], w);
        // The whole padded length is coded, so a pad byte joins the run when the last pixel is
        // also 0.
        encodeLine(line.data(), line.size(), out);
    }
    out.push_back(kPaletteMarker);
    out.insert(out.end(), image.palette.begin(), image.palette.end());
    return true;
}

bool writeFile(const std::string& path, const Image& image, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!encode(image, bytes, error)) {
        error = path + ": " + error;
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Saved at once because fclose may change errno.
    const int writeErrno = errno;
    // Buffered bytes may reach the disk only here, so a full disk can show up as a failed close.
    const bool closed = std::fclose(f) == 0;
    if (!wrote || !closed) {
        error = path + ": write failed: " + std::strerror(wrote ? errno : writeErrno);
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace pcx
