// The machine core: 1 MiB address space, port bus, interrupt table and far-call
// entry points, and the virtual clock with its events.
//
// Every access a program makes costs a fixed amount of virtual time (see
// AccessCost). Events sit on the clock and run when it passes them. A program
// that polls a value which cannot change before the next event (the same reads
// with the same results, nothing written in between) has its clock moved straight
// to that event, or to the moment a device says the value changes: busy-waits are
// free in host time and exact in virtual time.
#pragma once

#include <array>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/event_queue.h"
#include "platform/memory_map.h"
#include "platform/poll_detector.h"
#include "platform/trace_sink.h"
#include "platform/types.h"
#include "platform/store_window.h"
#include "platform/zeroed_array.h"

namespace pc {

class Machine;

// The cost of each kind of access, in virtual time (docs/machine.md gives the
// reasons for the figures).
struct AccessCost {
    Ticks memory = 100 * kNanosecond;     // one byte, word or doubleword access; also CLI, STI
    Ticks port = 1 * kMicrosecond;        // one IN or OUT (a 16-bit IN or OUT is two)
    Ticks interrupt = 5 * kMicrosecond;   // INT n into a platform service
    Ticks farCall = 3 * kMicrosecond;     // CALL FAR into a platform service
};

// A device on the port bus.
class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual std::uint8_t in8(std::uint16_t port) = 0;
    virtual void out8(std::uint16_t port, std::uint8_t value) = 0;
    // The earliest time at which reading `port` may give another value without
    // any write or event in between: kNever if only writes and events change it,
    // `now` (the default) if a read has effects of its own or may change at once.
    virtual Ticks nextChange(std::uint16_t /*port*/, Ticks now) { return now; }
};

// A device that answers a range of the address space (the VGA window).
class MemoryDevice {
public:
    virtual ~MemoryDevice() = default;
    virtual std::uint8_t memRead(std::uint32_t linear) = 0;
    // Stores a byte; true when that changed the device's memory.
    virtual bool memWrite(std::uint32_t linear, std::uint8_t value) = 0;
    // `count` reads from `linear` on, in order, into `out`: memRead for each.
    virtual void memReadRun(std::uint32_t linear, std::uint8_t* out, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) out[i] = memRead(linear + i);
    }
    // `count` stores of `bytes` from `linear` on, in order: memWrite for each.
    // Gives how many changed the device's memory.
    virtual std::uint32_t memWriteRun(std::uint32_t linear, const std::uint8_t* bytes, std::uint32_t count) {
        std::uint32_t changed = 0;
        for (std::uint32_t i = 0; i < count; ++i) changed += memWrite(linear + i, bytes[i]);
        return changed;
    }
};

// Thrown to end the program: its exit, a run-time stop, or the machine being
// switched off. The host catches it.
struct ProgramExit {
    int status = 0;
};
struct PowerOff {
    std::string reason;
    int status = 0;
};

// A platform service reached through the interrupt table or a far call.
using Service = std::function<void(Machine&, Regs&)>;

// A far call's calling convention.
enum class CallForm { Registers, StackWord };

class Machine {
public:
    static constexpr std::uint32_t kMemorySize = 0x100000;
    static constexpr std::uint32_t kRomBase = segment::base(segment::kRom);
    static constexpr std::uint32_t kWindowBase = segment::base(segment::kGraphics);
    static constexpr std::uint32_t kWindowEnd = segment::base(segment::kWindowEnd);

    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // ---- Accesses a program makes: each costs time and takes part in spin
    // detection.
    [[gnu::always_inline]] std::uint8_t peek8(FarPtr p) {
        std::uint8_t v = rawRead8(p.linear());
        noteRead(kKeyMem | p.linear(), v);
        spend(cost_.memory);
        return v;
    }
    [[gnu::always_inline]] std::uint16_t peek16(FarPtr p) {
        std::uint16_t v;
        // Both bytes in the card's read window at once where the offset does not wrap.
        if (p.off == 0xFFFF || !storeWindow_.read2(p.linear(), v))
            v = std::uint16_t(rawRead8(p.linear()) | (rawRead8((p + 1).linear()) << 8));
        noteRead(kKeyMem | p.linear(), v);
        spend(cost_.memory);
        return v;
    }
    std::uint32_t peek32(FarPtr p) {
        std::uint32_t v = std::uint32_t(peek16raw(p)) | (std::uint32_t(peek16raw(p + 2)) << 16);
        noteRead(kKeyMem | p.linear(), v);
        spend(cost_.memory);
        return v;
    }
    [[gnu::always_inline]] void poke8(FarPtr p, std::uint8_t v) {
        store8(p.linear(), v);
        spend(cost_.memory);
    }
    [[gnu::always_inline]] void poke16(FarPtr p, std::uint16_t v) {
        // Both bytes into the card's store window at once where the offset does not wrap.
        std::uint32_t changed;
        if (p.off != 0xFFFF && storeWindow_.store2(p.linear(), std::uint8_t(v), std::uint8_t(v >> 8), now_, changed)) {
            if (changed) {
                poll_.reset();
                writes_ += changed;
            }
        } else {
            store8(p.linear(), std::uint8_t(v));
            store8((p + 1).linear(), std::uint8_t(v >> 8));
        }
        spend(cost_.memory);
    }
    void poke32(FarPtr p, std::uint32_t v) {
        poke16raw(p, std::uint16_t(v));
        poke16raw(p + 2, std::uint16_t(v >> 16));
        spend(cost_.memory);
    }
    // String stores, accounted a run at a time: the same stores at the same
    // virtual times with the same effects as the loops they stand for, split
    // where an event falls or the card's store window closes.
    // REP MOVSB from the program's own data: poke8(p + i, bytes[i]) for i < n.
    void pokeRun8(FarPtr p, const std::uint8_t* bytes, std::uint32_t n);
    // REP STOSB: poke8(p + i, v) for i < n.
    void fillRun8(FarPtr p, std::uint8_t v, std::uint32_t n);
    // REP STOSW: poke16(p + 2 * i, v) for i < n.
    void fillRun16(FarPtr p, std::uint16_t v, std::uint32_t n);
    // A REP STOSB of v over each of `count` spans in turn: fillRun8(p +
    // span.offset, v, span.length). The spans that follow one another as
    // whole runs, with no event due before the last of their accesses, go
    // with one set of checks.
    void fillSpans8(FarPtr p, const StoreSpan* spans, std::uint32_t count, std::uint8_t v);

    std::uint8_t in8(std::uint16_t port);
    std::uint16_t in16(std::uint16_t port);
    void out8(std::uint16_t port, std::uint8_t value);
    // Low byte to `port`, then high byte to `port + 1`: for an index port this is
    // the index write followed by the data write.
    void out16(std::uint16_t port, std::uint16_t value);

    // INT n: through the vector in memory to the service at that address; a
    // vector that leads to no service returns with the registers unchanged.
    void intr(std::uint8_t n, Regs& regs);
    // CALL FAR to an entry point. The stack form pushes one word argument which
    // the callee removes (RETF 2). A service may return itself (returnFar); one
    // that does not returns as its form says: RETF, or RETF 2 for the stack form.
    void callFar(FarPtr entry, Regs& regs);
    void callFarStack(FarPtr entry, std::uint16_t argument, Regs& regs);

    void cli();
    void sti();
    bool interruptsEnabled() const { return interruptsEnabled_; }

    // ---- The address space without cost, for devices, services, hosts and tests.
    std::uint8_t rawRead8(std::uint32_t linear) {
        linear &= 0xFFFFF;
        if (linear - kWindowBase < kWindowEnd - kWindowBase) [[unlikely]] return windowRead8(linear);
        return ram_[linear];
    }
    // A store of the byte that is there already changes nothing: it is no
    // write for the poll detection either.
    void rawWrite8(std::uint32_t linear, std::uint8_t v) {
        linear &= 0xFFFFF;
        if (linear - kWindowBase < kWindowEnd - kWindowBase) {
            if (!window_ || !window_->memWrite(linear, v)) return;
        } else if (linear < kRomBase && ram_[linear] != v) {
            ram_[linear] = v;
        } else {
            return;
        }
        noteWrite();
    }
    // rawRead8 of `count` bytes from `linear` on, in order; rawWrite8 the same.
    // Into the VGA window they are one call of the card each.
    void rawReadRun(std::uint32_t linear, std::uint8_t* out, std::uint32_t count) {
        // Memory and ROM alone, without the window and the wrap at 1 MiB: a copy.
        if ((linear >= kWindowEnd || std::uint64_t(linear) + count <= kWindowBase) &&
            std::uint64_t(linear) + count <= kMemorySize) {
            if (count) std::memcpy(out, ram_.data() + linear, count);
            return;
        }
        rawReadRunThrough(linear, out, count);
    }
    void rawWriteRun(std::uint32_t linear, const std::uint8_t* bytes, std::uint32_t count);
    // rawWriteRun of `rows` rows of `width` bytes, row r from linear + r *
    // pitch, its bytes from bytes + r * width (a glyph's rows): where the store
    // window takes them all, one call.
    void rawWriteRows(std::uint32_t linear, std::uint32_t pitch, const std::uint8_t* bytes, std::uint32_t width,
                      std::uint32_t rows);
    // Whether byte stores into `count` bytes from `linear` on are plain stores
    // into memory now (the card's store window takes them): they then do not
    // depend on the card's latches, nor on what reads came between them.
    bool plainStores(std::uint32_t linear, std::uint32_t count) const { return offeredWindow_.covers(linear, count); }
    std::uint16_t rawRead16(FarPtr p) { return peek16raw(p); }
    void rawWrite16(FarPtr p, std::uint16_t v) { poke16raw(p, v); }
    std::uint32_t rawRead32(FarPtr p) {
        return std::uint32_t(peek16raw(p)) | (std::uint32_t(peek16raw(p + 2)) << 16);
    }
    void rawWrite32(FarPtr p, std::uint32_t v) {
        poke16raw(p, std::uint16_t(v));
        poke16raw(p + 2, std::uint16_t(v >> 16));
    }
    // ROM contents are written only through this.
    void loadRom(std::uint32_t linear, const std::uint8_t* data, std::size_t size);
    void copyIn(FarPtr dst, const void* src, std::size_t size);
    void copyOut(void* dst, FarPtr src, std::size_t size);

    // ---- Wiring.
    void mapPorts(std::uint16_t first, std::uint16_t last, PortDevice* device);
    // While a trace is on, the window's accesses reach the device through it.
    void mapWindow(MemoryDevice* device);
    // The card's window for plain byte stores and reads, which the machine
    // tries first. The card hands it over whenever it opens or closes. While a
    // trace is on it stays closed, so that the trace sees every single access;
    // runs of stores still go into it, told to the trace a run at a time.
    void mapStoreWindow(const StoreWindow& window) {
        offeredWindow_ = window;
        storeWindow_ = tracer_ ? StoreWindow{} : window;
        ++spanDrawEpoch_;  // what a remembered table of spans found no longer holds
    }
    // The trace the accesses go to (nullptr: none). Not owned.
    void setTracer(TraceSink* tracer);
    TraceSink* tracer() const { return tracer_; }
    // Puts a service at a code address (a RETF/IRET stub in memory marks it).
    FarPtr installService(FarPtr at, Service service);
    // A fresh address in the BIOS ROM for a service.
    FarPtr installRomService(Service service);
    bool hasService(FarPtr at) const { return services_.count(at.linear()) != 0; }
    // Runs the service at `at` as an interrupt handler chained to (registers in/out).
    void chain(FarPtr at, Regs& regs);
    void setVector(std::uint8_t n, FarPtr handler);
    FarPtr vector(std::uint8_t n);

    // The program's stack (SS:SP), used by far calls with stack arguments.
    FarPtr stackPointer() const { return FarPtr{ss_, sp_}; }
    void setStack(std::uint16_t ss, std::uint16_t sp) { ss_ = ss; sp_ = sp; }
    void push16(std::uint16_t v);
    std::uint16_t pop16();
    // For a stack-form entry point: the word argument above the return address.
    std::uint16_t stackArgument() { return rawRead16(FarPtr{ss_, std::uint16_t(sp_ + 4)}); }
    // RETF n: pops the return address, then n bytes of arguments.
    void returnFar(std::uint16_t argumentBytes);

    // ---- The clock.
    Ticks now() const { return now_; }
    const AccessCost& cost() const { return cost_; }
    void setCost(const AccessCost& c) { cost_ = c; }
    // Advances the clock by `delta`, running every event that comes due.
    void spend(Ticks delta) {
        now_ += delta;
        if (now_ >= events_.nextTime()) runDueEvents();
    }
    // Moves the clock to `when` (never backwards), running events on the way.
    void advanceTo(Ticks when);
    // Jumps to the next event and runs it.
    void waitForEvent();

    using EventId = EventQueue::Id;
    // An interrupt event is held back while interrupts are disabled and runs at STI.
    EventId schedule(Ticks when, std::function<void()> action, bool interrupt = false);
    void cancel(EventId id);
    // When the next event is due (kNever: none).
    Ticks nextEventTime() const { return events_.nextTime(); }

    // Switches the machine off: the program ends where it stands.
    [[noreturn]] void powerOff(const std::string& reason, int status);

    // A request from outside the machine to stop (a host's caught signal): the
    // flag is looked at whenever events run, which adds no event and moves no
    // time; once it is set, `onSet` runs there (it switches the machine off).
    void watchStopRequest(const volatile std::sig_atomic_t* flag, std::function<void()> onSet) {
        stopFlag_ = flag;
        onStop_ = std::move(onSet);
    }

private:
    static constexpr std::uint32_t kKeyMem = PollDetector::kMemory;
    static constexpr std::uint32_t kKeyPort = PollDetector::kPort;
    static constexpr std::uint32_t kKeyCall = PollDetector::kCall;

    // A program's byte store (`linear` inside the 1 MiB): plain memory below
    // the window at once, else through the card's store window where it takes
    // it, else through the address space.
    [[gnu::always_inline]] void store8(std::uint32_t linear, std::uint8_t v) {
        if (linear < kWindowBase) {
            if (ram_[linear] == v) return;  // changes nothing, for polls too
            ram_[linear] = v;
            noteWrite();
            return;
        }
        switch (storeWindow_.store(linear, v, now_)) {
            case StoreWindow::Store::Changed: noteWrite(); return;
            case StoreWindow::Store::Unchanged: return;  // changes nothing, for polls too
            case StoreWindow::Store::Passed: break;
        }
        rawWrite8(linear, v);
    }
    // A read in the VGA window: through the card's store window where its
    // read side takes it, else through the card.
    std::uint8_t windowRead8(std::uint32_t linear) {
        std::uint8_t v;
        if (storeWindow_.read(linear, v)) return v;
        return window_ ? window_->memRead(linear) : 0xFF;
    }
    void noteWrite() {
        poll_.reset();
        ++writes_;
    }
    // How many of `accesses` accesses (`bytes` in all from `linear` on) can go
    // into `window` as one run from now: 0 when the next must go through the
    // card or the address space.
    std::uint32_t directRun(const StoreWindow& window, std::uint32_t linear, std::uint32_t bytes,
                            std::uint32_t accesses) const;
    // While a trace is on: the same in the window the card offered, the run's
    // stores (`width` bytes an access) told to the trace.
    std::uint32_t tracedRun(std::uint32_t linear, std::uint32_t accesses, std::uint32_t width);
    // How many accesses from now on may begin before `limit` (at most that).
    std::uint64_t accessBudget(Ticks limit) const;
    // Whether all the accesses (`bytes` in all from `p` on, `spent` their
    // time) go into the store window as one run from now.
    bool wholeRun(FarPtr p, std::uint32_t bytes, Ticks spent) const;
    // The string stores split into runs and single stores, where they are not
    // one run.
    [[gnu::noinline]] void pokeRun8Split(FarPtr p, const std::uint8_t* bytes, std::uint32_t n);
    [[gnu::noinline]] void fillRun8Split(FarPtr p, std::uint8_t v, std::uint32_t n);
    [[gnu::noinline]] void fillRun16Split(FarPtr p, std::uint16_t v, std::uint32_t n);
    // The end of fillRun16's whole run while tables are remembered: its changes noted.
    [[gnu::noinline]] void fillRun16Noted(FarPtr p, std::uint16_t v, std::uint32_t n);
    // n accesses of `width` bytes from p on, split where the segment ends, an
    // event falls or the window closes: `one(p)` makes a single store through
    // the card, `run(window, linear, accesses)` a run into a window and returns
    // how many of its stores changed memory.
    template <typename One, typename Run>
    void splitRun(FarPtr p, std::uint32_t n, std::uint32_t width, One one, Run run);
    // After a run of `accesses` memory accesses of which `changed` stores
    // changed memory: what each of them does to polls and the clock.
    void endRun(std::uint32_t accesses, std::uint32_t changed);
    // The same after a whole run, whose accesses the clock holds already.
    void endWholeRun(std::uint32_t changed);
    // A table of spans drawn as one run in the chain-4 window, remembered: its
    // place, byte and spans, the memory blocks they cover (in pairs) and the change
    // number after its stores. Its bytes then hold its byte; while none of
    // its blocks has changed since and the window is the same, the same table
    // again changes nothing.
    static constexpr std::uint32_t kSpanDrawBits = 8;
    static constexpr std::uint32_t kSpanDrawSpans = 24, kSpanDrawBlocks = 48;
    static constexpr std::uint16_t kBlocksUnknown = 0xFFFF;  // not looked for yet
    struct SpanDraw {
        std::uint64_t epoch = 0;  // spanDrawEpoch_ when made; 0: none
        ChangeNumber after;
        std::uint32_t accesses = 0;
        std::uint16_t off = 0, count = 0, blockCount = kBlocksUnknown;
        std::uint8_t v = 0;
        std::uint16_t first = 0, last = 0;  // the window addresses of its spans, first to last
        StoreSpan spans[kSpanDrawSpans];
        std::uint16_t blocks[kSpanDrawBlocks];  // the first of each pair
    };
    // Two tables a set, the set chosen by the place (a multiplicative hash:
    // places 8 bytes or 8 rows apart, a shape drawn of shapes, spread over
    // the sets); the one used last is kept when another comes.
    struct SpanDrawSet {
        SpanDraw way[2];
        std::uint8_t recent = 0;
    };
    SpanDrawSet& spanDrawSet(std::uint16_t off) {
        return spanDrawSets_[((std::uint32_t(off) * 0x9E3779B1u) >> 16) & ((1u << kSpanDrawBits) - 1)];
    }
    // The way of `set` whose table is at `off`, or -1.
    static int wayAt(const SpanDrawSet& set, std::uint16_t off) {
        return set.way[0].off == off ? 0 : set.way[1].off == off ? 1 : -1;
    }
    // The table remembered at `off`, if any.
    SpanDraw* spanDrawFor(std::uint16_t off) {
        if (!spanDrawSets_) return nullptr;
        SpanDrawSet& set = spanDrawSet(off);
        const int way = wayAt(set, off);
        if (way < 0) return nullptr;
        set.recent = std::uint8_t(way);
        return &set.way[way];
    }
    bool findSpanBlocks(SpanDraw& d);
    // Whether a remembered table's bytes are as they were at its change number.
    bool spanDrawUnchanged(const SpanDraw& d) const;
    // While tables are remembered: the changes the machine's own chain-4
    // runs made (a REP STOSW, a table of spans), numbered from `from` (not
    // included) to `to` without a gap, all inside the window addresses
    // `first` to `last`. A change made any other way takes a number no run
    // noted: the next run then starts the record afresh, and until then its
    // `to` is not the card's last number. A remembered table found as it was
    // starts it afresh too, so that it stays as short as the changes since.
    struct RunChanges {
        ChangeNumber from, to;
        std::uint32_t first = 0, last = 0;
        bool fresh = true;  // the next run starts the record
    };
    void noteRunChanges(ChangeNumber before, std::uint32_t first, std::uint32_t last);
    [[gnu::noinline]] void noteSpanChanges(ChangeNumber before, std::uint16_t off, const StoreSpan* from,
                                           const StoreSpan* to);
    void rememberSpanDraw(std::uint16_t off, const StoreSpan* spans, std::uint32_t count, std::uint8_t v,
                          std::uint32_t accesses, ChangeNumber after);
    std::uint16_t peek16raw(FarPtr p) {
        return std::uint16_t(rawRead8(p.linear()) | (rawRead8((p + 1).linear()) << 8));
    }
    void poke16raw(FarPtr p, std::uint16_t v) {
        rawWrite8(p.linear(), std::uint8_t(v));
        rawWrite8((p + 1).linear(), std::uint8_t(v >> 8));
    }
    void noteRead(std::uint32_t key, std::uint32_t value) {
        if (int period = poll_.read(key, value)) onPoll(period);
    }
    // A poll of `period` reads: the clock moves to the next event, or sooner
    // to when a device says a port it reads changes.
    void onPoll(int period);
    std::uint8_t tracedIn8(std::uint16_t port, std::uint8_t value);
    void runDueEvents();
    // rawReadRun where the window or the wrap at 1 MiB takes part.
    void rawReadRunThrough(std::uint32_t linear, std::uint8_t* out, std::uint32_t count);
    void dispatch(FarPtr at, Regs& regs);
    void farCall(FarPtr entry, Regs& regs, std::uint16_t argumentBytes);
    // The stack is the program's own: pushing and popping is no write that a
    // poll could see.
    void stackWrite8(std::uint32_t linear, std::uint8_t v) {
        if (linear < kWindowBase) {
            ram_[linear] = v;
        } else {
            rawWrite8(linear, v);
        }
    }

    ZeroedArray<std::uint8_t> ram_;  // the pages a program never touches stay unmapped
    MemoryDevice* window_ = nullptr;
    StoreWindow storeWindow_;  // closed until the card opens it
    ZeroedArray<PortDevice*> ports_{0x10000};
    std::unordered_map<std::uint32_t, std::unique_ptr<const Service>> services_;
    // The services last called, by entry: a call finds its own without the map.
    struct ServiceHit {
        std::uint32_t linear = ~0u;
        const Service* service = nullptr;  // none: a stub
    };
    std::array<ServiceHit, 8> serviceHits_{};
    int serving_ = 0;  // services running, nested
    // Services replaced while one runs, kept until none runs.
    std::vector<std::unique_ptr<const Service>> retired_;
    std::uint16_t nextRomService_ = rom::kServices.off;
    std::uint16_t ss_ = 0, sp_ = 0;
    bool interruptsEnabled_ = true;

    Ticks now_ = 0;
    AccessCost cost_;
    EventQueue events_;
    PollDetector poll_;
    const volatile std::sig_atomic_t* stopFlag_ = nullptr;
    std::function<void()> onStop_;
    std::uint64_t writes_ = 0;

    // The trace, and what the devices mapped while it stands between them (the
    // card's window as offered).
    TraceSink* tracer_ = nullptr;
    MemoryDevice* windowDevice_ = nullptr;
    StoreWindow offeredWindow_;

    std::unique_ptr<SpanDrawSet[]> spanDrawSets_;  // made at the first table remembered
    RunChanges runChanges_;
    std::uint64_t spanDrawEpoch_ = 1;              // moves whenever the card hands over its window
};

}  // namespace pc
