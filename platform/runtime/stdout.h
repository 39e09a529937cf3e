// Standard output as a DOS C program has it: bytes written to handle 1 with
// INT 21h AH=40h, which DOS sends to its console (drawn through the BIOS
// teletype in colour 07h) or, when redirected, to the host's standard output.
#pragma once

#include <string_view>

namespace rtl {

// Writes the bytes unchanged (backspaces included) to DOS handle 1.
void WriteStdout(std::string_view bytes);

}  // namespace rtl
