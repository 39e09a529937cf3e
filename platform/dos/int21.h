// DOS's interrupt 21h: its number, the functions (AH) the programs call and
// the errors they answer, named once for the kernel that answers them, the
// run-time that calls them and the trace that names them.
#pragma once

#include <cstdint>

namespace pc::int21 {

constexpr std::uint8_t kInterrupt = 0x21;

// Functions, in AH.
constexpr std::uint8_t kCharacterOutput = 0x02;  // DL
constexpr std::uint8_t kPrintString = 0x09;      // DS:DX, up to '$'
constexpr std::uint8_t kSetVector = 0x25;        // AL the vector, DS:DX the handler
constexpr std::uint8_t kVersion = 0x30;
constexpr std::uint8_t kGetVector = 0x35;        // AL the vector; ES:BX the handler
constexpr std::uint8_t kCreate = 0x3C;           // DS:DX the name
constexpr std::uint8_t kOpen = 0x3D;             // DS:DX the name, AL the access
constexpr std::uint8_t kClose = 0x3E;            // BX the handle
constexpr std::uint8_t kRead = 0x3F;             // BX, CX bytes to DS:DX
constexpr std::uint8_t kWrite = 0x40;            // BX, CX bytes from DS:DX
constexpr std::uint8_t kDelete = 0x41;           // DS:DX the name
constexpr std::uint8_t kSeek = 0x42;             // BX, AL the origin, CX:DX the offset
constexpr std::uint8_t kAllocate = 0x48;         // BX paragraphs
constexpr std::uint8_t kFree = 0x49;             // ES the block
constexpr std::uint8_t kResize = 0x4A;           // ES the block, BX paragraphs
constexpr std::uint8_t kExit = 0x4C;             // AL the exit status

// AX for a function with AL = `al`.
constexpr std::uint16_t ax(std::uint8_t function, std::uint8_t al = 0) {
    return std::uint16_t(function << 8 | al);
}

}  // namespace pc::int21

namespace pc::dos_error {

// Error codes: AX with the carry flag set.
constexpr std::uint16_t kInvalidFunction = 0x01;
constexpr std::uint16_t kFileNotFound = 0x02;
constexpr std::uint16_t kPathNotFound = 0x03;
constexpr std::uint16_t kTooManyOpenFiles = 0x04;
constexpr std::uint16_t kAccessDenied = 0x05;
constexpr std::uint16_t kInvalidHandle = 0x06;
constexpr std::uint16_t kInsufficientMemory = 0x08;
constexpr std::uint16_t kInvalidBlock = 0x09;
constexpr std::uint16_t kInvalidAccess = 0x0C;
constexpr std::uint16_t kSeekError = 0x19;

}  // namespace pc::dos_error
