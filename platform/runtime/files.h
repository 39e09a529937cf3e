// DOS files as the intro's run-time reaches them: INT 21h open (3Dh), size
// through LSEEK (42h), read (3Fh) and close (3Eh). The run-time tests nothing;
// a failed open gives handle 0, whose size is 0 and from which nothing is read.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/types.h"

namespace rtl {

using FileHandle = std::uint16_t;

// Opens an existing file for reading; 0 when it cannot be opened.
FileHandle FileOpen(std::string_view name);
// The file's size in bytes (0 for handle 0).
std::int32_t FileSize(FileHandle file);
// Reads up to `count` bytes from the current position into emulated memory;
// returns how many were read.
std::uint16_t FileRead(FileHandle file, pc::FarPtr buffer, std::uint16_t count);
void FileClose(FileHandle file);

}  // namespace rtl
