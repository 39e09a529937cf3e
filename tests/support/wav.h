// The WAV files of --wav as tests read them back: RIFF, a JUNK chunk that
// keeps room for RF64's sizes, fmt, data; the samples after 80 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

constexpr std::size_t kWavHeader = 80;    // where the samples begin
constexpr std::size_t kWavRiffSize = 4;   // the RIFF's size: the file's length - 8
constexpr std::size_t kWavDataSize = 76;  // the data chunk's size: the samples' bytes

inline std::uint64_t le(const std::string& s, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | std::uint8_t(s[at + std::size_t(i)]);
    return v;
}
inline std::uint32_t le32(const std::string& s, std::size_t at) { return std::uint32_t(le(s, at, 4)); }
inline std::uint64_t le64(const std::string& s, std::size_t at) { return le(s, at, 8); }

}  // namespace testsupport
