#include "platform/machine.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {
constexpr std::uint8_t kOpRetf = 0xCB;
}

Machine::Machine() : ram_(kMemorySize, 0) {}

std::uint8_t Machine::in8(std::uint16_t port) {
    PortDevice* d = ports_[port];
    std::uint8_t v = d ? d->in8(port) : 0xFF;
    noteRead(kKeyPort | port, v);
    spend(cost_.port);
    return v;
}

std::uint16_t Machine::in16(std::uint16_t port) {
    std::uint8_t lo = in8(port);
    std::uint8_t hi = in8(std::uint16_t(port + 1));
    return std::uint16_t(lo | (hi << 8));
}

void Machine::out8(std::uint16_t port, std::uint8_t value) {
    spinLength_ = 0;
    ++writes_;
    if (PortDevice* d = ports_[port]) d->out8(port, value);
    spend(cost_.port);
}

void Machine::out16(std::uint16_t port, std::uint16_t value) {
    out8(port, std::uint8_t(value));
    out8(std::uint16_t(port + 1), std::uint8_t(value >> 8));
}

void Machine::dispatch(FarPtr at, Regs& regs) {
    auto it = services_.find(at.linear());
    if (it == services_.end()) return;  // an IRET/RETF stub: nothing happens
    // A copy, so that a service may install others while it runs.
    Service s = it->second;
    s(*this, regs);
}

void Machine::intr(std::uint8_t n, Regs& regs) {
    const Regs before = regs;
    const std::uint64_t writes = writes_;
    dispatch(vector(n), regs);
    // A service that wrote nothing counts as a read of its answer.
    if (writes_ == writes) {
        std::uint32_t h = 2166136261u;
        for (std::uint16_t w : {regs.ax, regs.bx, regs.cx, regs.dx, regs.flags, before.ax}) {
            h = (h ^ w) * 16777619u;
        }
        noteRead(kKeyCall | (0x100u + n), h);
    } else {
        spinLength_ = 0;
    }
    spend(cost_.interrupt);
}

void Machine::farCall(FarPtr entry, Regs& regs, std::uint16_t argumentBytes) {
    const std::uint16_t ax = regs.ax;
    push16(0);  // return CS:IP of the caller, which the callee pops
    push16(0);
    const std::uint16_t spInside = sp_;
    const std::uint64_t writes = writes_;
    dispatch(entry, regs);
    // A service that did not return itself: the RETF (n) at its entry does.
    if (sp_ == spInside) returnFar(argumentBytes);
    if (writes_ != writes) {
        spinLength_ = 0;
    } else {
        noteRead(kKeyCall | entry.linear(), std::uint32_t(ax) << 16 | regs.ax);
    }
    spend(cost_.farCall);
}

void Machine::callFar(FarPtr entry, Regs& regs) { farCall(entry, regs, 0); }

void Machine::callFarStack(FarPtr entry, std::uint16_t argument, Regs& regs) {
    push16(argument);
    farCall(entry, regs, 2);
}

void Machine::cli() {
    interruptsEnabled_ = false;
    spinLength_ = 0;
    spend(cost_.memory);
}

void Machine::sti() {
    interruptsEnabled_ = true;
    spinLength_ = 0;
    // Interrupts that came due while they were off are taken now, in order.
    while (!heldBack_.empty() && interruptsEnabled_) {
        Event e = std::move(heldBack_.front());
        heldBack_.erase(heldBack_.begin());
        e.action();
    }
    spend(cost_.memory);
}

void Machine::loadRom(std::uint32_t linear, const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size && linear + i < kMemorySize; ++i) ram_[linear + i] = data[i];
}

void Machine::copyIn(FarPtr dst, const void* src, std::size_t size) {
    const auto* s = static_cast<const std::uint8_t*>(src);
    for (std::size_t i = 0; i < size; ++i) rawWrite8((dst + int(i)).linear(), s[i]);
}

void Machine::copyOut(void* dst, FarPtr src, std::size_t size) {
    auto* d = static_cast<std::uint8_t*>(dst);
    for (std::size_t i = 0; i < size; ++i) d[i] = rawRead8((src + int(i)).linear());
}

void Machine::mapPorts(std::uint16_t first, std::uint16_t last, PortDevice* device) {
    for (std::uint32_t p = first; p <= last; ++p) ports_[p] = device;
}

FarPtr Machine::installService(FarPtr at, Service service) {
    services_[at.linear()] = std::move(service);
    // The byte at the entry is a RETF, as a stub of real code would end.
    if (at.linear() >= kRomBase) {
        loadRom(at.linear(), &kOpRetf, 1);
    } else {
        ram_[at.linear()] = kOpRetf;
    }
    return at;
}

FarPtr Machine::installRomService(Service service) {
    FarPtr at{0xF000, nextRomService_};
    nextRomService_ = std::uint16_t(nextRomService_ + 4);
    return installService(at, std::move(service));
}

void Machine::chain(FarPtr at, Regs& regs) { dispatch(at, regs); }

void Machine::setVector(std::uint8_t n, FarPtr handler) {
    rawWrite16(FarPtr{0, std::uint16_t(n * 4)}, handler.off);
    rawWrite16(FarPtr{0, std::uint16_t(n * 4 + 2)}, handler.seg);
}

FarPtr Machine::vector(std::uint8_t n) {
    return FarPtr{rawRead16(FarPtr{0, std::uint16_t(n * 4 + 2)}), rawRead16(FarPtr{0, std::uint16_t(n * 4)})};
}

void Machine::push16(std::uint16_t v) {
    sp_ = std::uint16_t(sp_ - 2);
    stackWrite8(FarPtr{ss_, sp_}.linear(), std::uint8_t(v));
    stackWrite8((FarPtr{ss_, sp_} + 1).linear(), std::uint8_t(v >> 8));
}

std::uint16_t Machine::pop16() {
    std::uint16_t v = rawRead16(FarPtr{ss_, sp_});
    sp_ = std::uint16_t(sp_ + 2);
    return v;
}

void Machine::returnFar(std::uint16_t argumentBytes) {
    pop16();  // IP
    pop16();  // CS
    sp_ = std::uint16_t(sp_ + argumentBytes);
}

void Machine::advanceTo(Ticks when) {
    if (inEvents_) {  // from inside an event: the running loop takes what comes due
        now_ = std::max(now_, when);
        return;
    }
    while (nextEventAt_ <= when) {
        now_ = std::max(now_, nextEventAt_);
        runDueEvents();
    }
    now_ = std::max(now_, when);
}

void Machine::waitForEvent() {
    if (nextEventAt_ == kNever || inEvents_) powerOff("the machine waits for an event that never comes", 1);
    now_ = std::max(now_, nextEventAt_);
    runDueEvents();
}

Machine::EventId Machine::schedule(Ticks when, std::function<void()> action, bool interrupt) {
    EventId id = nextEventId_++;
    events_.push(Event{when, eventOrder_++, id, interrupt, std::move(action)});
    pending_.insert(id);
    refreshNextEvent();
    return id;
}

void Machine::cancel(EventId id) {
    if (!pending_.erase(id)) {
        // Held back, or already run.
        auto it = std::find_if(heldBack_.begin(), heldBack_.end(), [id](const Event& e) { return e.id == id; });
        if (it != heldBack_.end()) heldBack_.erase(it);
        return;
    }
    refreshNextEvent();
}

void Machine::refreshNextEvent() {
    while (!events_.empty() && !pending_.count(events_.top().id)) events_.pop();
    nextEventAt_ = events_.empty() ? kNever : events_.top().when;
    // Events that come due while others run are taken by the running loop.
    if (inEvents_ && nextEventAt_ <= now_) nextEventAt_ = now_;
}

void Machine::runDueEvents() {
    if (inEvents_) return;
    inEvents_ = true;
    spinLength_ = 0;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inEvents_};
    while (!events_.empty()) {
        refreshNextEvent();
        if (events_.empty() || events_.top().when > now_) break;
        Event e = events_.top();
        events_.pop();
        pending_.erase(e.id);
        if (e.interrupt && !interruptsEnabled_) {
            heldBack_.push_back(std::move(e));
            continue;
        }
        e.action();
    }
    inEvents_ = false;
    refreshNextEvent();
}

void Machine::checkSpin() {
    auto at = [&](int back) -> const Access& {
        return spinRing_[(spinHead_ - 1 - back + 2 * kSpinRing) % kSpinRing];
    };
    for (int p = 1; p <= kMaxPeriod && kRepeats * p <= spinLength_; ++p) {
        bool same = true;
        for (int i = 0; i < (kRepeats - 1) * p && same; ++i) same = at(i) == at(i + p);
        if (!same) continue;
        Ticks target = nextEventAt_;
        for (int i = 0; i < p; ++i) {
            const Access& a = at(i);
            if ((a.key & 0xF0000000u) == kKeyPort) {
                std::uint16_t port = std::uint16_t(a.key);
                if (PortDevice* d = ports_[port]) target = std::min(target, d->nextChange(port, now_));
            }
        }
        spinLength_ = 0;
        if (target == kNever) powerOff("the program waits for something that never happens", 1);
        if (target > now_) advanceTo(target);
        return;
    }
}

void Machine::powerOff(const std::string& reason, int status) { throw PowerOff{reason, status}; }

}  // namespace pc
