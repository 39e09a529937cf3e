// What a program sees of the PC it runs on: ports, memory through far pointers,
// interrupts and far calls, as a DOS compiler's run-time library offers them.
// The calls go to the machine that the host has bound for the running program.
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "platform/types.h"

namespace dos {

using pc::FarPtr;
using pc::Regs;

namespace detail {
inline thread_local pc::Machine* current = nullptr;
[[noreturn]] void noMachine();
}  // namespace detail

// The machine the program runs on.
inline pc::Machine& machine() {
    if (!detail::current) [[unlikely]] detail::noMachine();
    return *detail::current;
}

// Binds a machine for the program code that runs while this object lives.
class Bind {
public:
    explicit Bind(pc::Machine& m);
    ~Bind();
    Bind(const Bind&) = delete;
    Bind& operator=(const Bind&) = delete;

private:
    pc::Machine* previous_;
};

inline std::uint8_t inp(std::uint16_t port) { return machine().in8(port); }
inline std::uint16_t inpw(std::uint16_t port) { return machine().in16(port); }
inline void outp(std::uint16_t port, std::uint8_t v) { machine().out8(port, v); }
inline void outpw(std::uint16_t port, std::uint16_t v) { machine().out16(port, v); }

inline std::uint8_t peekb(FarPtr p) { return machine().peek8(p); }
inline std::uint16_t peekw(FarPtr p) { return machine().peek16(p); }
inline std::uint32_t peekl(FarPtr p) { return machine().peek32(p); }
inline void pokeb(FarPtr p, std::uint8_t v) { machine().poke8(p, v); }
inline void pokew(FarPtr p, std::uint16_t v) { machine().poke16(p, v); }
inline void pokel(FarPtr p, std::uint32_t v) { machine().poke32(p, v); }

// String instructions: REP MOVSB of n bytes from the program's own data to p,
// REP STOSB of n bytes v, REP STOSW of n words v. They cost and do what the
// loops of single stores would.
inline void repMovsb(FarPtr p, const std::uint8_t* bytes, std::uint16_t n) { machine().pokeRun8(p, bytes, n); }
inline void repStosb(FarPtr p, std::uint8_t v, std::uint16_t n) { machine().fillRun8(p, v, n); }
inline void repStosw(FarPtr p, std::uint16_t v, std::uint16_t n) { machine().fillRun16(p, v, n); }
// A REP STOSB of v over each span of a table in turn, at p + its offset: the
// loop of repStosb it stands for.
using Span = pc::StoreSpan;
inline void repStosbSpans(FarPtr p, const Span* spans, std::uint16_t count, std::uint8_t v) {
    machine().fillSpans8(p, spans, count, v);
}

inline void intr(std::uint8_t n, Regs& r) { machine().intr(n, r); }
inline void callFar(FarPtr entry, Regs& r) { machine().callFar(entry, r); }
inline void callFarStack(FarPtr entry, std::uint16_t argument, Regs& r) {
    machine().callFarStack(entry, argument, r);
}
inline void disable() { machine().cli(); }
inline void enable() { machine().sti(); }

}  // namespace dos
