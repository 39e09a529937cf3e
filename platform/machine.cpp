#include "platform/machine.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {
constexpr std::uint8_t kOpRetf = 0xCB;
}

Machine::Machine() : ram_(kMemorySize) {}

std::uint8_t Machine::in8(std::uint16_t port) {
    PortDevice* d = ports_[port];
    std::uint8_t v = d ? d->in8(port) : 0xFF;
    if (tracer_) [[unlikely]] return tracedIn8(port, v);
    noteRead(kKeyPort | port, v);
    spend(cost_.port);
    return v;
}

// The same, told to the trace after the poll detection, which may have moved
// the clock on.
std::uint8_t Machine::tracedIn8(std::uint16_t port, std::uint8_t v) {
    const Ticks at = now_;
    noteRead(kKeyPort | port, v);
    tracer_->portIn(port, v, at);
    spend(cost_.port);
    return v;
}

std::uint16_t Machine::in16(std::uint16_t port) {
    if (tracer_) [[unlikely]] return tracer_->in16(port);
    std::uint8_t lo = in8(port);
    std::uint8_t hi = in8(std::uint16_t(port + 1));
    return std::uint16_t(lo | (hi << 8));
}

void Machine::out8(std::uint16_t port, std::uint8_t value) {
    noteWrite();
    if (tracer_) [[unlikely]] tracer_->portOut(port, value);
    if (PortDevice* d = ports_[port]) d->out8(port, value);
    spend(cost_.port);
}

void Machine::out16(std::uint16_t port, std::uint16_t value) {
    if (tracer_) [[unlikely]] return tracer_->out16(port, value);
    out8(port, std::uint8_t(value));
    out8(std::uint16_t(port + 1), std::uint8_t(value >> 8));
}

void Machine::dispatch(FarPtr at, Regs& regs) {
    const std::uint32_t linear = at.linear();
    ServiceHit& hit = serviceHits_[(linear >> 2) & (serviceHits_.size() - 1)];
    if (hit.linear != linear) {
        const auto it = services_.find(linear);
        hit = {linear, it == services_.end() ? nullptr : it->second.get()};
    }
    const Service* service = hit.service;
    if (!service) return;  // an IRET/RETF stub: nothing happens
    // A service may install others while it runs, even in its own place: what
    // it replaces lives on until no service runs.
    struct Serving {
        Machine& m;
        explicit Serving(Machine& machine) : m(machine) { ++m.serving_; }
        ~Serving() {
            if (--m.serving_ == 0) m.retired_.clear();
        }
    } serving(*this);
    (*service)(*this, regs);
}

void Machine::intr(std::uint8_t n, Regs& regs) {
    const Regs before = regs;
    const std::uint64_t writes = writes_;
    if (tracer_) [[unlikely]] tracer_->intEnter(n, regs);
    dispatch(vector(n), regs);
    // A service that wrote nothing counts as a read of its answer.
    if (writes_ == writes) {
        std::uint32_t h = 2166136261u;
        for (std::uint16_t w : {regs.ax, regs.bx, regs.cx, regs.dx, regs.flags, before.ax}) {
            h = (h ^ w) * 16777619u;
        }
        noteRead(kKeyCall | (0x100u + n), h);
    } else {
        poll_.reset();
    }
    if (tracer_) [[unlikely]] tracer_->intLeave(n, before, regs);
    spend(cost_.interrupt);
}

void Machine::farCall(FarPtr entry, Regs& regs, std::uint16_t argumentBytes) {
    const std::uint16_t ax = regs.ax;
    push16(0);  // return CS:IP of the caller, which the callee pops
    push16(0);
    const std::uint16_t spInside = sp_;
    const std::uint64_t writes = writes_;
    if (tracer_) [[unlikely]] tracer_->farEnter(entry, regs, argumentBytes != 0, argumentBytes ? stackArgument() : 0);
    dispatch(entry, regs);
    if (tracer_) [[unlikely]] tracer_->farLeave();
    // A service that did not return itself: the RETF (n) at its entry does.
    if (sp_ == spInside) returnFar(argumentBytes);
    if (writes_ != writes) {
        poll_.reset();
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
    poll_.reset();
    spend(cost_.memory);
}

void Machine::sti() {
    interruptsEnabled_ = true;
    poll_.reset();
    // Interrupts that came due while they were off are taken now, in order.
    events_.releaseHeldBack(interruptsEnabled_);
    spend(cost_.memory);
}

void Machine::loadRom(std::uint32_t linear, const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size && linear + i < kMemorySize; ++i) ram_[linear + i] = data[i];
}

void Machine::rawReadRunThrough(std::uint32_t linear, std::uint8_t* out, std::uint32_t count) {
    if (window_ && linear >= kWindowBase && linear < kWindowEnd && count <= kWindowEnd - linear) {
        window_->memReadRun(linear, out, count);
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) out[i] = rawRead8(linear + i);
}

void Machine::rawWriteRun(std::uint32_t linear, const std::uint8_t* bytes, std::uint32_t count) {
    // Where the store window takes them and the raster has no line to draw
    // first, straight into it: what the card would do with them. (While a
    // trace is on the window is closed, and they reach the card through it.)
    if (storeWindow_.covers(linear, count) && now_ < storeWindow_.until()) {
        if (const std::uint32_t changed = storeWindow_.storeBytes(linear, count, bytes)) {
            poll_.reset();
            writes_ += changed;
        }
        return;
    }
    if (window_ && linear >= kWindowBase && linear < kWindowEnd && count <= kWindowEnd - linear) {
        if (const std::uint32_t changed = window_->memWriteRun(linear, bytes, count)) {
            poll_.reset();
            writes_ += changed;
        }
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) rawWrite8(linear + i, bytes[i]);
}

void Machine::rawWriteRows(std::uint32_t linear, std::uint32_t pitch, const std::uint8_t* bytes, std::uint32_t width,
                           std::uint32_t rows) {
    if (rows == 0) return;
    if (std::uint64_t(pitch) * (rows - 1) + width <= 0x10000u &&
        storeWindow_.covers(linear, std::uint32_t(pitch * (rows - 1) + width)) && now_ < storeWindow_.until()) {
        if (const std::uint32_t changed = storeWindow_.storeRows(linear, pitch, bytes, width, rows)) {
            poll_.reset();
            writes_ += changed;
        }
        return;
    }
    for (std::uint32_t r = 0; r < rows; ++r) rawWriteRun(linear + r * pitch, bytes + r * width, width);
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
    std::unique_ptr<const Service>& slot = services_[at.linear()];
    if (slot && serving_ > 0) retired_.push_back(std::move(slot));
    slot = std::make_unique<const Service>(std::move(service));
    serviceHits_.fill({});
    // The byte at the entry is a RETF, as a stub of real code would end.
    if (at.linear() >= kRomBase) {
        loadRom(at.linear(), &kOpRetf, 1);
    } else {
        ram_[at.linear()] = kOpRetf;
    }
    return at;
}

FarPtr Machine::installRomService(Service service) {
    FarPtr at{rom::kServices.seg, nextRomService_};
    nextRomService_ = std::uint16_t(nextRomService_ + 4);
    return installService(at, std::move(service));
}

void Machine::chain(FarPtr at, Regs& regs) { dispatch(at, regs); }

void Machine::setVector(std::uint8_t n, FarPtr handler) {
    rawWrite16(FarPtr{0, std::uint16_t(n * 4)}, handler.off);
    rawWrite16(FarPtr{0, std::uint16_t(n * 4 + 2)}, handler.seg);
}

FarPtr Machine::vector(std::uint8_t n) {
    // The table is plain memory, far below the window.
    const std::uint32_t at = std::uint32_t(n) * 4;
    return FarPtr{std::uint16_t(ram_[at + 2] | ram_[at + 3] << 8), std::uint16_t(ram_[at] | ram_[at + 1] << 8)};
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
    if (events_.running()) {  // from inside an event: the running loop takes what comes due
        now_ = std::max(now_, when);
        return;
    }
    while (events_.nextTime() <= when) {
        now_ = std::max(now_, events_.nextTime());
        runDueEvents();
    }
    now_ = std::max(now_, when);
}

void Machine::waitForEvent() {
    if (events_.nextTime() == kNever || events_.running())
        powerOff("the machine waits for an event that never comes", 1);
    now_ = std::max(now_, events_.nextTime());
    runDueEvents();
}

Machine::EventId Machine::schedule(Ticks when, std::function<void()> action, bool interrupt) {
    return events_.schedule(when, std::move(action), interrupt, now_);
}

void Machine::cancel(EventId id) { events_.cancel(id, now_); }

void Machine::runDueEvents() {
    if (events_.running()) return;
    if (stopFlag_ && *stopFlag_ && onStop_) onStop_();
    poll_.reset();
    events_.runDue(now_, interruptsEnabled_);
}

void Machine::onPoll(int period) {
    Ticks target = events_.nextTime();
    for (int i = 0; i < period; ++i) {
        const std::uint32_t key = poll_.key(i);
        if ((key & PollDetector::kKindMask) == kKeyPort) {
            const std::uint16_t port = std::uint16_t(key);
            if (PortDevice* d = ports_[port]) target = std::min(target, d->nextChange(port, now_));
        }
    }
    poll_.reset();
    if (target == kNever) powerOff("the program waits for something that never happens", 1);
    if (target > now_) advanceTo(target);
}

namespace {

// How many accesses of cost `c`, the first at `now` and each `c` after the one
// before, begin before `limit`.
std::uint64_t accessesBefore(Ticks now, Ticks limit, Ticks c) {
    if (limit <= now) return 0;
    if (limit == kNever || c <= 0) return UINT64_MAX;
    return std::uint64_t((limit - now - 1) / c) + 1;
}

}  // namespace

// How many accesses from now on may begin before `limit`: accessesBefore, or
// fewer (a run is split where its budget ends, as it would be where the limit
// falls). When the limit is far there is no division.
inline std::uint64_t Machine::accessBudget(Ticks limit) const {
    constexpr int kFar = 10;
    const Ticks c = cost_.memory;
    if (c > 0 && c < (Ticks(1) << 40) && limit - now_ > (c << kFar)) return std::uint64_t(1) << kFar;
    return accessesBefore(now_, limit, c);
}

std::uint32_t Machine::directRun(const StoreWindow& window, std::uint32_t linear, std::uint32_t bytes,
                                 std::uint32_t accesses) const {
    if (accesses == 0 || !window.covers(linear, bytes)) return 0;
    const Ticks c = cost_.memory;
    // Each access of the run begins while the window is open; no event comes
    // due before the last of them has been made (the clock after access i is
    // now + (i + 1) c, and events run once it reaches them).
    std::uint64_t n = std::min<std::uint64_t>(accesses, accessesBefore(now_, window.until(), c));
    n = std::min<std::uint64_t>(n, accessesBefore(now_ + c, events_.nextTime(), c) + 1);
    return std::uint32_t(n);
}

std::uint32_t Machine::tracedRun(std::uint32_t linear, std::uint32_t accesses, std::uint32_t width) {
    const std::uint32_t run = directRun(offeredWindow_, linear, accesses * width, accesses);
    if (run) tracer_->videoStores(linear, run * width);
    return run;
}

// The common case of a whole string store, without a division: inside the
// segment and the window, the last access beginning before the window closes
// and before any event is due. Such a run moves the clock first (its stores do
// not look at it, and fewer values stay live across them), then the record of
// reads and the events as endRun does.
inline bool Machine::wholeRun(FarPtr p, std::uint32_t bytes, Ticks spent) const {
    // At least one byte, none past the segment's end.
    if (bytes - 1 >= 0x10000u - p.off || !storeWindow_.covers(p.linear(), bytes)) return false;
    const Ticks last = now_ + spent - cost_.memory;
    return last < std::min(storeWindow_.until(), events_.nextTime());
}

inline void Machine::endRun(std::uint32_t accesses, std::uint32_t changed) {
    if (changed) {
        poll_.reset();
        writes_ += changed;
    }
    spend(Ticks(accesses) * cost_.memory);
}

inline void Machine::endWholeRun(std::uint32_t changed) {
    if (changed) {
        poll_.reset();
        writes_ += changed;
    }
    if (now_ >= events_.nextTime()) runDueEvents();
}

template <typename One, typename Run>
void Machine::splitRun(FarPtr p, std::uint32_t n, std::uint32_t width, One one, Run run) {
    while (n > 0) {
        // Inside the segment: offsets wrap there, one store at a time.
        const std::uint32_t room = std::min<std::uint32_t>(n, (0x10000u - p.off) / width);
        std::uint32_t accesses = directRun(storeWindow_, p.linear(), width * room, room);
        const StoreWindow* window = &storeWindow_;
        if (accesses == 0 && tracer_) [[unlikely]] {
            accesses = tracedRun(p.linear(), room, width);
            window = &offeredWindow_;
        }
        if (accesses == 0) {
            one(p);
            p = p + std::uint16_t(width);
            --n;
            continue;
        }
        endRun(accesses, run(*window, p.linear(), accesses));
        p = p + std::uint16_t(width * accesses);
        n -= accesses;
    }
}

void Machine::pokeRun8(FarPtr p, const std::uint8_t* bytes, std::uint32_t n) {
    const Ticks spent = Ticks(n) * cost_.memory;
    if (!wholeRun(p, n, spent)) return pokeRun8Split(p, bytes, n);
    now_ += spent;
    endWholeRun(storeWindow_.storeRun(p.linear(), n, StoreWindow::BytesFrom{bytes}));
}

void Machine::pokeRun8Split(FarPtr p, const std::uint8_t* bytes, std::uint32_t n) {
    splitRun(
        p, n, 1, [&](FarPtr q) { poke8(q, *bytes++); },
        [&](const StoreWindow& window, std::uint32_t linear, std::uint32_t accesses) {
            const std::uint8_t* from = bytes;
            bytes += accesses;
            return window.storeRun(linear, accesses, StoreWindow::BytesFrom{from});
        });
}

void Machine::fillRun8(FarPtr p, std::uint8_t v, std::uint32_t n) {
    const Ticks spent = Ticks(n) * cost_.memory;
    if (!wholeRun(p, n, spent)) return fillRun8Split(p, v, n);
    now_ += spent;
    endWholeRun(storeWindow_.fillBytes(p.linear(), n, v));
}

void Machine::fillRun8Split(FarPtr p, std::uint8_t v, std::uint32_t n) {
    splitRun(
        p, n, 1, [&](FarPtr q) { poke8(q, v); },
        [&](const StoreWindow& window, std::uint32_t linear, std::uint32_t accesses) {
            return window.fillBytes(linear, accesses, v);
        });
}

void Machine::rememberSpanDraw(std::uint16_t off, const StoreSpan* spans, std::uint32_t count, std::uint8_t v,
                               std::uint32_t accesses, ChangeNumber after) {
    if (count > kSpanDrawSpans) return;
    if (!spanDrawSets_) spanDrawSets_ = std::make_unique<SpanDrawSet[]>(std::size_t(1) << kSpanDrawBits);
    SpanDrawSet& set = spanDrawSet(off);
    // The table at this place again, else the other one goes.
    const int found = wayAt(set, off);
    const int way = found >= 0 ? found : 1 - set.recent;
    set.recent = std::uint8_t(way);
    SpanDraw& d = set.way[way];
    if (d.off != off || d.count != count || std::memcmp(spans, d.spans, count * sizeof(StoreSpan)) != 0) {
        // Another table: its blocks are found when it comes again.
        d.off = off;
        d.count = std::uint16_t(count);
        d.blockCount = kBlocksUnknown;
        std::memcpy(d.spans, spans, count * sizeof(StoreSpan));
    }
    d.epoch = spanDrawEpoch_;
    d.after = after;
    d.accesses = accesses;
    d.v = v;
}

// The memory blocks a remembered table's spans cover, as pairs from the first
// of each on (a pair's second block may lie outside them); false when there
// are too many to look at.
bool Machine::findSpanBlocks(SpanDraw& d) {
    std::uint32_t pairs = 0, first = 0xFFFFu, end = 0;
    for (std::uint32_t i = 0; i < d.count; ++i) {
        const std::uint32_t a = std::uint16_t(d.off + d.spans[i].offset);
        first = std::min(first, a);
        end = std::max(end, a + d.spans[i].length);
        const std::uint32_t last = StoreWindow::blockOf(a + d.spans[i].length - 1);
        for (std::uint32_t b = StoreWindow::blockOf(a); b <= last; ++b) {
            if (pairs > 0 && b - d.blocks[pairs - 1] <= 1) continue;  // in the pair before
            if (pairs == kSpanDrawBlocks) {
                d.epoch = 0;
                return false;
            }
            d.blocks[pairs++] = std::uint16_t(std::min(b, StoreWindow::kBlocks - 2));
        }
    }
    d.blockCount = std::uint16_t(pairs);
    d.first = std::uint16_t(first);
    d.last = std::uint16_t(end - 1);
    return true;
}

bool Machine::spanDrawUnchanged(const SpanDraw& d) const {
    const ChangeNumber now = storeWindow_.lastChange();
    if (now == d.after) return true;
    // Every change since the table's number made by runs that kept clear of it.
    const RunChanges& c = runChanges_;
    if (c.to == now && c.from <= d.after && (d.last < c.first || d.first > c.last)) return true;
    return storeWindow_.pairsUnchangedSince(d.blocks, d.blockCount, d.after);
}

void Machine::noteRunChanges(ChangeNumber before, std::uint32_t first, std::uint32_t last) {
    RunChanges& c = runChanges_;
    if (!c.fresh && before == c.to) {
        c.first = std::min(c.first, first);
        c.last = std::max(c.last, last);
    } else {
        c.from = before;
        c.first = first;
        c.last = last;
        c.fresh = false;
    }
    c.to = storeWindow_.lastChange();
}

// noteRunChanges for the chain-4 spans from `from` to `to` (whole runs from
// `off` on, each inside the segment).
void Machine::noteSpanChanges(ChangeNumber before, std::uint16_t off, const StoreSpan* from, const StoreSpan* to) {
    std::uint32_t first = 0xFFFFu, end = 0;
    for (const StoreSpan* s = from; s != to; ++s) {
        const std::uint32_t a = std::uint16_t(off + s->offset);
        first = std::min(first, a);
        end = std::max(end, a + s->length);
    }
    noteRunChanges(before, first, end - 1);
}

void Machine::fillSpans8(FarPtr p, const StoreSpan* spans, std::uint32_t count, std::uint8_t v) {
    const StoreSpan* const end = spans + count;
    const std::uint32_t pattern = std::uint32_t(v) * 0x01010101u;
    // The same table at the same place with the same byte as a remembered
    // one, in the same chain-4 window, whose blocks have not changed since:
    // its stores change nothing, and if they all begin before the window
    // closes and before the next event, they go as one run whose only
    // effects are the clock's and the events'.
    // In the window's own segment an open chain-4 window is the segment: one
    // comparison does for both. (Events between runs may move the window.)
    const auto windowIsSegment = [this, p] {
        return p.seg == segment::kGraphics && storeWindow_.chain4() && storeWindow_.covers(kWindowBase, 0x10000u);
    };
    const bool direct = windowIsSegment();
    if (direct) {
        if (SpanDraw* d = spanDrawFor(p.off);
            d && d->epoch == spanDrawEpoch_ && d->count == count && d->v == v &&
            std::memcmp(spans, d->spans, count * sizeof(StoreSpan)) == 0 &&
            d->accesses <= accessBudget(std::min(storeWindow_.until(), events_.nextTime())) &&
            (d->blockCount != kBlocksUnknown || findSpanBlocks(*d)) &&
            spanDrawUnchanged(*d)) {
            // Its bytes hold its byte at the card's last number too.
            d->after = storeWindow_.lastChange();
            runChanges_.fresh = true;
            now_ += Ticks(d->accesses) * cost_.memory;
            endWholeRun(0);
            return;
        }
    }
    bool first = true;
    while (spans != end) {
        // The spans from here on that are whole runs one after the other: each
        // inside the segment and the window, and the last access of the last
        // of them beginning before the window closes and before the next
        // event. No event comes due between them, and nothing but their stores
        // happens there, so the window stays as it is; the clock, the record
        // of reads and the events follow once, as after the last of them.
        const std::uint64_t budget = accessBudget(std::min(storeWindow_.until(), events_.nextTime()));
        std::uint64_t accesses = 0;
        std::uint32_t changed = 0;
        const StoreSpan* s = spans;
        if (first ? direct : windowIsSegment()) {
            const bool noted = spanDrawSets_ != nullptr;
            const ChangeNumber before = noted ? storeWindow_.lastChange() : ChangeNumber{};
            s = storeWindow_.fillChain4Spans(p.off, s, end, pattern, budget, accesses, changed);
            if (changed && noted) noteSpanChanges(before, p.off, spans, s);
            // The whole table at once, which found its bytes there already
            // (one that changes memory is likely to meet changed memory again).
            if (first && s == end && direct && changed == 0)
                rememberSpanDraw(p.off, spans, count, v, std::uint32_t(accesses), storeWindow_.lastChange());
        } else {
            for (; s != end; ++s) {
                const FarPtr q = p + s->offset;
                const std::uint32_t n = s->length;
                if (n - 1 >= 0x10000u - q.off || !storeWindow_.covers(q.linear(), n) || accesses + n > budget) break;
                accesses += n;
                changed += storeWindow_.fillBytes(q.linear(), n, v);
            }
        }
        first = false;
        if (s != spans) {
            now_ += Ticks(accesses) * cost_.memory;
            endWholeRun(changed);
            spans = s;
        } else {
            fillRun8Split(p + spans->offset, v, spans->length);
            ++spans;
        }
    }
}

void Machine::fillRun16(FarPtr p, std::uint16_t v, std::uint32_t n) {
    // Both bytes of a word are stored at the word's time.
    const Ticks spent = Ticks(n) * cost_.memory;
    if (n > 0x8000u || !wholeRun(p, 2 * n, spent)) return fillRun16Split(p, v, n);
    now_ += spent;
    if (spanDrawSets_) [[unlikely]] return fillRun16Noted(p, v, n);
    endWholeRun(storeWindow_.fillRun(p.linear(), 2 * n, std::uint32_t(v) * 0x00010001u));
}

void Machine::fillRun16Noted(FarPtr p, std::uint16_t v, std::uint32_t n) {
    const ChangeNumber before = storeWindow_.lastChange();
    const std::uint32_t changed = storeWindow_.fillRun(p.linear(), 2 * n, std::uint32_t(v) * 0x00010001u);
    if (changed && storeWindow_.chain4())
        noteRunChanges(before, p.linear() - kWindowBase, p.linear() - kWindowBase + 2 * n - 1);
    endWholeRun(changed);
}

void Machine::fillRun16Split(FarPtr p, std::uint16_t v, std::uint32_t n) {
    const std::uint32_t pattern = std::uint32_t(v) * 0x00010001u;
    splitRun(
        p, n, 2, [&](FarPtr q) { poke16(q, v); },
        [&](const StoreWindow& window, std::uint32_t linear, std::uint32_t accesses) {
            return window.fillRun(linear, 2 * accesses, pattern);
        });
}

void Machine::setTracer(TraceSink* tracer) {
    tracer_ = tracer;
    mapStoreWindow(offeredWindow_);
    mapWindow(windowDevice_);
}

void Machine::mapWindow(MemoryDevice* device) {
    windowDevice_ = device;
    window_ = tracer_ && device ? tracer_->tapWindow(device) : device;
}

void Machine::powerOff(const std::string& reason, int status) { throw PowerOff{reason, status}; }

}  // namespace pc
