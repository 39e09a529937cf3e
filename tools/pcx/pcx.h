// A PCX version 5 writer for 8-bit indexed pictures: one plane, each line
// run-length encoded on its own, then the 256-colour palette after a 0Ch marker.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pcx {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kPaletteSize = 768;
constexpr std::uint8_t kManufacturer = 0x0A;
constexpr std::uint8_t kVersion = 5;
constexpr std::uint8_t kEncodingRle = 1;
constexpr std::uint8_t kPaletteMarker = 0x0C;
constexpr std::uint8_t kRunFlag = 0xC0;  // a byte at or above this starts a run
constexpr int kMaxRun = 63;
// Xmax and Ymax are 16-bit fields, and bytes per line must stay even.
constexpr int kMaxWidth = 65534;
constexpr int kMaxHeight = 65536;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;          // width * height colour indexes, top row first
    std::array<std::uint8_t, kPaletteSize> palette{};  // 256 × red, green, blue, 8 bits each
    int dpi = 72;                              // stored as the horizontal and vertical resolution
};

// Bytes per line in the file: the width rounded up to an even number.
constexpr int bytesPerLine(int width) { return width + (width & 1); }

// Appends the run-length code of one line to `out`. Runs never exceed 63
// pixels, and a single byte of C0h or above is written as a run of one.
void encodeLine(const std::uint8_t* line, std::size_t count, std::vector<std::uint8_t>& out);

// The whole file. False with a message when the image cannot be a PCX file
// (a size of 0 or beyond the format's fields, or a pixel count that does not
// match the size).
bool encode(const Image& image, std::vector<std::uint8_t>& out, std::string& error);

// Encodes and writes `path`; false with a message on any failure (the file is
// then removed rather than left half-written).
bool writeFile(const std::string& path, const Image& image, std::string& error);

}  // namespace pcx
