/*
 * Sends bytes to DOS handle 1 in pieces, each copied first into the write buffer in emulated
 * memory, because INT 21h takes its data by segment and offset.
 */
#include "platform/runtime/stdout.h"

#include <algorithm>

#include "platform/dos.h"
#include "platform/dos/int21.h"
#include "platform/runtime/data_area.h"

namespace rtl {

void WriteStdout(std::string_view bytes) {
    while (!bytes.empty()) {
        // 1000 bytes go as 512, then 488.
        const std::size_t n = std::min<std::size_t>(bytes.size(), data::kWriteBufferSize);
        for (std::size_t i = 0; i < n; ++i) dos::pokeb(data::kWriteBuffer + int(i), std::uint8_t(bytes[i]));
        pc::Regs r;
        r.ax = pc::int21::ax(pc::int21::kWrite);
        r.bx = 1;
        r.cx = std::uint16_t(n);
        r.ds = data::kWriteBuffer.seg;
        r.dx = data::kWriteBuffer.off;
        dos::intr(pc::int21::kInterrupt, r);
        bytes.remove_prefix(n);
    }
}

}  // namespace rtl
