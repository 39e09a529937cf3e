// The intro's language run-time: heap blocks in emulated conventional memory,
// numbered run-time stops, checked narrowing and indexing, the millisecond
// pause and program exit. Everything goes through the machine bound for the
// running program (platform/dos.h).
#pragma once

#include <climits>
#include <cstdint>
#include <source_location>
#include <string>

#include "platform/types.h"

namespace rtl {

using pc::FarPtr;

// The place a check or a request was made; it becomes the SSSS:OOOO of the
// report line, stable from run to run and different for different places.
using Site = std::source_location;

// Run-time error numbers.
constexpr std::uint16_t kDivisionByZero = 200;
constexpr std::uint16_t kRangeError = 201;
constexpr std::uint16_t kHeapOverflow = 203;
// FreeMem of a block that is not one the heap gave out.
constexpr std::uint16_t kInvalidPointer = 204;

// Takes a block of `size` bytes from the heap; stops with 203 when the heap
// cannot supply it. The block's bytes are not cleared.
FarPtr GetMem(std::uint16_t size, Site site = Site::current());
// Returns a block taken by GetMem, with the same size.
void FreeMem(FarPtr block, std::uint16_t size, Site site = Site::current());
// Free heap bytes, in all and as the largest block.
std::uint32_t MemAvail();
std::uint32_t MaxAvail();

// Ends the program at once: "Runtime error NNN at SSSS:OOOO." and CR LF on the
// console, exit status NNN. Nothing is restored.
[[noreturn]] void RunError(std::uint16_t code, Site site = Site::current());
// Ends the program with an exit status.
[[noreturn]] void Halt(int status);

// A value that must lie in lo..hi (a narrowing or an index): returned as is,
// or a stop with 201.
inline long Checked(long value, long lo, long hi, Site site = Site::current()) {
    if (value < lo || value > hi) RunError(kRangeError, site);
    return value;
}
inline std::uint8_t Byte(long value, Site site = Site::current()) {
    return std::uint8_t(Checked(value, 0, 255, site));
}
inline std::uint16_t Word(long value, Site site = Site::current()) {
    return std::uint16_t(Checked(value, 0, 65535, site));
}
// An index into an array of `size` elements.
inline std::uint16_t Index(long value, long size, Site site = Site::current()) {
    return std::uint16_t(Checked(value, 0, size - 1, site));
}

// Integer division and remainder as the processor's divide gives them
// (truncated towards zero); a zero divisor, or a quotient that does not fit,
// is the divide fault: a stop with 200.
inline long Div(long a, long b, Site site = Site::current()) {
    if (b == 0 || (b == -1 && a == LONG_MIN)) RunError(kDivisionByZero, site);
    return a / b;
}
inline long Mod(long a, long b, Site site = Site::current()) {
    if (b == 0 || (b == -1 && a == LONG_MIN)) RunError(kDivisionByZero, site);
    return a % b;
}

// The SSSS:OOOO of a site, and the whole report line of a stop there.
struct Location {
    std::uint16_t seg = 0, off = 0;
    friend bool operator==(const Location&, const Location&) = default;
};
Location LocationOf(const Site& site);
std::string ReportLine(std::uint16_t code, const Site& site);

// Pauses for `ms` milliseconds of virtual time.
void Delay(std::uint16_t ms);

}  // namespace rtl
