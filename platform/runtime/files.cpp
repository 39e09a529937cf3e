#include "platform/runtime/files.h"

#include <cstdint>

#include "platform/dos.h"
#include "platform/dos/int21.h"
#include "platform/runtime/data_area.h"

namespace rtl {

namespace {

using pc::Regs;

// LSEEK: the new position, or -1.
std::int64_t seek(FileHandle file, std::uint8_t origin, std::int32_t offset) {
    Regs r;
    r.ax = pc::int21::ax(pc::int21::kSeek, origin);
    r.bx = file;
    r.cx = std::uint16_t(std::uint32_t(offset) >> 16);
    r.dx = std::uint16_t(offset);
    dos::intr(pc::int21::kInterrupt, r);
    if (r.carry()) return -1;
    return std::int64_t(std::uint32_t(r.dx) << 16 | r.ax);
}

}  // namespace

FileHandle FileOpen(std::string_view name) {
    // The name goes to DOS as ASCIIZ; one that does not fit names no file.
    if (name.size() >= data::kNameBufferSize) return 0;
    for (std::size_t i = 0; i < name.size(); ++i) dos::pokeb(data::kNameBuffer + int(i), std::uint8_t(name[i]));
    dos::pokeb(data::kNameBuffer + int(name.size()), 0);
    Regs r;
    r.ax = pc::int21::ax(pc::int21::kOpen);  // AL = 0: read
    r.ds = data::kNameBuffer.seg;
    r.dx = data::kNameBuffer.off;
    dos::intr(pc::int21::kInterrupt, r);
    return r.carry() ? 0 : r.ax;
}

std::int32_t FileSize(FileHandle file) {
    if (file == 0) return 0;
    const std::int64_t here = seek(file, 1, 0);
    if (here < 0) return 0;
    const std::int64_t size = seek(file, 2, 0);
    // Back to where the file was; a position of 2 GiB or more is reached from
    // the end, as a signed 32-bit offset from the start cannot name it.
    if (here <= INT32_MAX || size < 0)
        seek(file, 0, std::int32_t(here));
    else
        seek(file, 2, std::int32_t(here - size));
    return size < 0 ? 0 : std::int32_t(std::uint32_t(size));
}

std::uint16_t FileRead(FileHandle file, pc::FarPtr buffer, std::uint16_t count) {
    if (file == 0 || count == 0) return 0;
    Regs r;
    r.ax = pc::int21::ax(pc::int21::kRead);
    r.bx = file;
    r.cx = count;
    r.ds = buffer.seg;
    r.dx = buffer.off;
    dos::intr(pc::int21::kInterrupt, r);
    return r.carry() ? 0 : r.ax;
}

void FileClose(FileHandle file) {
    if (file == 0) return;
    Regs r;
    r.ax = pc::int21::ax(pc::int21::kClose);
    r.bx = file;
    dos::intr(pc::int21::kInterrupt, r);
}

}  // namespace rtl
