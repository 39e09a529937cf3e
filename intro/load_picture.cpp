#include "intro/load_picture.h"

#include <algorithm>

#include "intro/pictures.h"
#include "platform/dos.h"
#include "platform/runtime/files.h"
#include "platform/runtime/runtime.h"

namespace intro {

namespace {

// Decodes run-length tokens from block[s...] until `half` is full; a token
// that needs a byte past `available`, or a pixel past the end of the half,
// stops with 201.
std::uint16_t decodeHalf(pc::FarPtr block, std::uint16_t available, std::uint16_t s, pc::FarPtr half) {
    std::uint16_t d = 0;
    pc::Machine& m = dos::machine();  // once for the loop's accesses
    while (d != kHalfSize) {
        const std::uint8_t token = m.peek8(block + rtl::Index(s, available));
        if (token < 0xC0) {
            m.poke8(half + rtl::Index(d, kHalfSize), token);
            ++d;
        } else {
            std::uint8_t n = std::uint8_t(token - 0xC0);
            ++s;
            const std::uint8_t colour = m.peek8(block + rtl::Index(s, available));
            for (; n > 0; --n) {
                m.poke8(half + rtl::Index(d, kHalfSize), colour);
                ++d;
            }
        }
        ++s;
    }
    return s;
}

}  // namespace

void LoadPicture(std::string_view name) {
    const pc::FarPtr block = rtl::GetMem(kWorkBlockSize);
    const rtl::FileHandle file = rtl::FileOpen(name);
    // The header is not interpreted: it lands at the block's start, where the body overwrites it.
    rtl::FileRead(file, block, kHeaderSize);
    // FileSize is a signed 32-bit value: 2 GiB and more read as negative. The
    // body's length is taken in 64 bits, so every size either fits 0..65535
    // or stops.
    const std::int64_t size = rtl::FileSize(file);
    const std::int64_t length = size - (kHeaderSize + kPaletteSize);
    if (length < 0 || length > 65535) {
        if (file != 0) rtl::FileClose(file);
        rtl::RunError(rtl::kRangeError);
    }
    // A body longer than the work block is read only as far as the block holds.
    const std::uint16_t wanted = std::uint16_t(std::min<std::int64_t>(length, kWorkBlockSize));
    const std::uint16_t available = std::min(rtl::FileRead(file, block, wanted), wanted);
    if (file != 0) rtl::FileClose(file);
    // The body ends where the read ended: the decoder reads no byte the file did not give.
    const std::uint16_t s = decodeHalf(block, available, 0, PicTop);
    decodeHalf(block, available, s, PicBottom);
    rtl::FreeMem(block, kWorkBlockSize);
}

}  // namespace intro
