// PNG files of frames.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Writes an 8-bit RGB image: as a palette PNG at a fast compression level when
// it has at most 256 colours, else as RGB. False with a message on failure.
bool writePng(const std::string& path, const std::uint8_t* rgb, int width, int height, std::string& error);

}  // namespace host
