/*
 * Wraps the mouse driver's interrupt: callers fill the registers, call adds the function number in
 * AX, and answers come back in the same registers.
 */
#include "intro/units/mouse.h"

#include "platform/dos.h"
#include "platform/runtime/runtime.h"

namespace intro {

namespace {

constexpr std::uint8_t kMouseInt = 0x33;
constexpr std::uint16_t kBlockSize = 80;

// The unit's work block; nothing reads it.
dos::FarPtr mouseBlock;

void call(std::uint16_t function, dos::Regs& r) {
    r.ax = function;
    dos::intr(kMouseInt, r);
}

}  // namespace

void MouseStart() { mouseBlock = rtl::GetMem(kBlockSize); }

bool MouseReset() {
    dos::Regs r;
    call(0x0000, r);
    return r.ax == 0xFFFF;
}

void MouseShow() {
    dos::Regs r;
    call(0x0001, r);
}

// The driver counts hides against shows, so each hide needs its own show before the pointer
// reappears.
void MouseHide() {
    dos::Regs r;
    call(0x0002, r);
}

void MouseMoveTo(std::uint16_t x, std::uint16_t y) {
    dos::Regs r;
    r.cx = x;
    r.dx = y;
    call(0x0004, r);
}

}  // namespace intro
