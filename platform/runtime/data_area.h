// The run-time's own variables in the program's data segment (emulated memory).
#pragma once

#include <cstdint>

#include "platform/memory_map.h"
#include "platform/types.h"

namespace rtl::data {

// The run-time's mark that its heap is set up on this machine (32 bits).
constexpr pc::FarPtr kHeapMark{pc::segment::kRuntimeData, 0x0000};
// An ASCIIZ file name for DOS: 255 characters and the terminator.
constexpr pc::FarPtr kNameBuffer{pc::segment::kRuntimeData, 0x0100};
constexpr std::uint16_t kNameBufferSize = 256;
// Bytes on their way to a DOS handle.
constexpr pc::FarPtr kWriteBuffer{pc::segment::kRuntimeData, 0x0200};
constexpr std::uint16_t kWriteBufferSize = 512;

}  // namespace rtl::data
