/*
 * Writes a text log of what a program does to the machine. The hooks for ports, calls and heap
 * pass a line's text to record(), which folds equal neighbours into pending_; a different line
 * pushes it out through flushPending() and writeLine() into buffer_. Port hooks also keep copies
 * of the card's index registers, so that a data access can be named. depth_ and muted_ hold back
 * what happens inside a call or a word access. Video stores are only counted and summed up per
 * frame, and a summary waits in deferred_ while a line or call is open. finish() must end the
 * trace, since it writes all that is still held.
 */
#include "platform/trace/tracer.h"

#include <charconv>
#include <cinttypes>
#include <cstring>

#include "platform/dos/int21.h"
#include "platform/machine.h"
#include "platform/mouse/mouse_driver.h"
#include "platform/player/player.h"
#include "platform/trace/port_names.h"
#include "platform/vga/vga.h"

namespace pc {

namespace trace {

// Takes a comma-separated list and ORs the bits together, so "ports,int" gives kPorts | kInt and a
// repeated name does no harm. An empty name matches nothing, so empty text or a trailing comma is
// an error. On failure kinds keeps the bits found before the bad name.
bool parseKinds(std::string_view text, unsigned& kinds, std::string& error) {
    static constexpr std::pair<std::string_view, unsigned> kNames[] = {
        {"ports", kPorts}, {"int", kInt}, {"player", kPlayer}, {"file", kFile}, {"heap", kHeap}, {"video", kVideo}};
    kinds = 0;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        unsigned bit = 0;
        for (const auto& [n, b] : kNames) {
            if (n == name) bit = b;
        }
        if (!bit) {
            error = "unknown kind '" + std::string(name) + "' (ports, int, player, file, heap, video)";
            return false;
        }
        kinds |= bit;
        // Must come before the prefix is removed: npos + 1 wraps to 0, the text would not shrink
        // and the loop would not end.
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

}  // namespace trace

namespace {

// Text gathers up to this size, one mebibyte, before it goes to the file in a single write.
constexpr std::size_t kBufferSize = 1 << 20;
// Room kept below the limit for the lines that end a trace.
constexpr std::uint64_t kEndReserve = 256;

// Fills the string from its last digit backwards. Digits beyond the width are dropped and missing
// ones stay '0': hex(0x1234, 2) is "34", hex(5, 4) is "0005".
std::string hex(unsigned v, int digits) {
    std::string s(std::size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[std::size_t(i)] = "0123456789ABCDEF"[v & 15];
    return s;
}

std::string farPtr(std::uint16_t seg, std::uint16_t off) { return hex(seg, 4) + ":" + hex(off, 4); }

// Gives "seq 02 map mask", or just "seq 07" when the index has no name.
std::string named(const char* unit, int index, std::string_view name) {
    std::string s = std::string(unit) + " " + hex(unsigned(index), 2);
    if (!name.empty()) {
        s += ' ';
        s += name;
    }
    return s;
}

constexpr const char* kComponent[] = {"red", "green", "blue"};

// Registers by name, in the order of Regs.
struct RegField {
    const char* name;
    std::uint16_t Regs::*field;
};
constexpr RegField kRegFields[] = {{"AX", &Regs::ax}, {"BX", &Regs::bx}, {"CX", &Regs::cx}, {"DX", &Regs::dx},
                                   {"SI", &Regs::si}, {"DI", &Regs::di}, {"BP", &Regs::bp}, {"DS", &Regs::ds},
                                   {"ES", &Regs::es}};
// Bit i stands for entry i of kRegFields, as regList() and results() shift 1 by the entry's
// position: DX is entry 3, hence 8. Table and enum must change together.
enum : unsigned { rAX = 1, rBX = 2, rCX = 4, rDX = 8, rSI = 16, rDI = 32, rBP = 64, rDS = 128, rES = 256 };

std::string regList(const Regs& r, unsigned which) {
    std::string s;
    for (std::size_t i = 0; i < std::size(kRegFields); ++i) {
        if (!(which & (1u << i))) continue;
        if (!s.empty()) s += ' ';
        s += kRegFields[i].name;
        s += '=';
        s += hex(r.*kRegFields[i].field, 4);
    }
    return s;
}

// The registers an interrupt's function reads.
unsigned inputsOf(std::uint8_t n, const Regs& r) {
    const std::uint8_t ah = r.ah();
    switch (n) {
        case 0x10:
            switch (ah) {
                case 0x00: case 0x0F: return rAX;
                case 0x02: return rAX | rBX | rDX;
                case 0x0E: return rAX | rBX;
                case 0x10: return rAX | rBX | rCX | rDX | rES;
                case 0x11: return rAX | rBX;
                default: return rAX | rBX | rCX | rDX;
            }
        case 0x16: return rAX;
        case mouse::kInterrupt:
            // The mouse driver takes its function number in the whole of AX, where the other
            // interrupts split on here use AH.
            switch (r.ax) {
                case 0x0000: case 0x0001: case 0x0002: case 0x0003: return rAX;
                case 0x0004: case 0x0007: case 0x0008: return rAX | rCX | rDX;
                default: return rAX | rBX | rCX | rDX;
            }
        case int21::kInterrupt:
            switch (ah) {
                case int21::kCharacterOutput: return rAX | rDX;
                case int21::kPrintString: return rAX | rDS | rDX;
                case int21::kSetVector: return rAX | rDS | rDX;
                case int21::kVersion: case int21::kGetVector: case int21::kExit: return rAX;
                default: return rAX | rBX | rCX | rDX;
            }
        case player_protocol::kMultiplexInt: return rAX | rBX | rCX;
        default: return rAX | rBX | rCX | rDX;
    }
}

// Lists only the registers that differ after the call, with their new values, such as " ->
// AX=0005". Carry is shown whenever it is set afterwards, even if it was set before, because it
// signals an error. No change and no carry gives an empty string.
std::string results(const Regs& before, const Regs& after) {
    unsigned changed = 0;
    for (std::size_t i = 0; i < std::size(kRegFields); ++i) {
        if (before.*kRegFields[i].field != after.*kRegFields[i].field) changed |= 1u << i;
    }
    std::string s = regList(after, changed);
    if (after.carry()) s += s.empty() ? "CF" : " CF";
    return s.empty() ? std::string() : " -> " + s;
}

// Keeps a traced string on one line whatever its bytes are: a carriage return becomes \x0D, and
// quotes and backslashes get a backslash in front.
std::string quoted(std::string_view bytes) {
    std::string s = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            s += char(c);
        } else {
            s += "\\x" + hex(c, 2);
        }
    }
    return s + "\"";
}

}  // namespace

// Stands between the machine and the card's memory window.
class Tracer::WindowTap final : public MemoryDevice {
public:
    WindowTap(Tracer& tracer, MemoryDevice& device) : tracer_(tracer), device_(device) {}
    MemoryDevice& device() const { return device_; }
    std::uint8_t memRead(std::uint32_t linear) override { return device_.memRead(linear); }
    bool memWrite(std::uint32_t linear, std::uint8_t value) override {
        // The store is counted first, then passed on with the device's own answer returned, so the
        // tap changes nothing for the machine. Reads go straight through and leave no trace.
        tracer_.videoStores(linear, 1);
        return device_.memWrite(linear, value);
    }

private:
    Tracer& tracer_;
    MemoryDevice& device_;
};

// Does not take over out: nothing here closes it. limit counts bytes of trace text, including
// those still in the buffer.
Tracer::Tracer(Machine& machine, const Vga& vga, std::FILE* out, unsigned kinds, std::uint64_t limit)
    : machine_(machine), vga_(vga), out_(out), kinds_(kinds), limit_(limit) {
    buffer_.reserve(kBufferSize);
}

// Defined here because deleting the tap needs the complete WindowTap. It writes nothing, so text
// still in the buffer is lost unless finish() ran before.
Tracer::~Tracer() = default;

// The same device gets the same tap back. Another device replaces the tap and destroys the old
// one, so a pointer from an earlier call must no longer be used. device must not be null, as the
// tap holds a reference to it.
MemoryDevice* Tracer::tapWindow(MemoryDevice* device) {
    if (!tap_ || &tap_->device() != device) tap_ = std::make_unique<WindowTap>(*this, *device);
    return tap_.get();
}

// ---- Lines.

void Tracer::put(std::string_view text) {
    buffer_ += text;
    written_ += text.size();
    if (buffer_.size() >= kBufferSize) flushBuffer();
}

// After one failed write failed_ stays set and later text is thrown away, but the buffer is still
// emptied, so it can't grow without end. The failure is reported by finish().
void Tracer::flushBuffer() {
    if (buffer_.empty()) return;
    if (!failed_ && std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) failed_ = true;
    buffer_.clear();
}

// Puts the time in microseconds and the frame number before the text. Once full_ is set, only a
// line marked last still gets through.
void Tracer::writeLine(Ticks at, std::uint64_t frame, std::string_view text, bool last) {
    if (full_ && !last) return;
    // Two numbers of at most 20 digits and two spaces need 42 characters.
    char head[48];
    char* p = std::to_chars(head, head + 20, at / kMicrosecond).ptr;
    *p++ = ' ';
    p = std::to_chars(p, p + 20, frame).ptr;
    *p++ = ' ';
    const int n = int(p - head);
    // Tests the whole line, with its newline, before any of it is written, so a line is never cut.
    // With a limit of 10000, a line of 100 bytes passes while written_ is at most 9644. The line
    // that doesn't fit is replaced by the notice, which takes its time and frame.
    if (!last && written_ + std::uint64_t(n) + text.size() + 1 + kEndReserve > limit_) {
        full_ = true;
        put(std::string_view(head, std::size_t(n)));
        put("trace full: stopped at its limit of " + std::to_string(limit_) + " bytes\n");
        return;
    }
    put(std::string_view(head, std::size_t(n)));
    put(text);
    put("\n");
}

// Writes the open line, if there is one, then the frame summaries that waited behind it. changedAt
// is when a polled value was seen to change, or kNever if it wasn't.
void Tracer::flushPending(Ticks changedAt) {
    if (!pending_.active) return drainDeferred();
    pending_.active = false;
    std::uint64_t count = pending_.count;
    // A poll the machine skipped ahead in: as many reads as the program would
    // have made at its own pace until the value changed (or the reads ended).
    if (pending_.read && count >= 2 && pending_.minGap > 0) {
        // Reads at 100, 110 and 500 give a minGap of 10. If the value changes at 505, end is the
        // smaller of 505 and 510, and (505 - 100) / 10 makes 40 reads, though only 3 were
        // recorded. The count is never lowered below the recorded one.
        const Ticks end = std::min(changedAt, std::max(pending_.last + pending_.minGap, pending_.lastAfter));
        count = std::max<std::uint64_t>(count, std::uint64_t((end - pending_.first) / pending_.minGap));
    }
    std::string text = pending_.body;
    if (count > 1) text += " \u00D7" + std::to_string(count);
    // The note of the first access comes first, then the last one that differed, so a run of equal
    // DAC writes reads "dac 00 red .. dac 0F blue".
    if (!pending_.note.empty()) text += "  ; " + pending_.note;
    if (!pending_.lastNote.empty()) text += " .. " + pending_.lastNote;
    writeLine(pending_.first, pending_.frame, text);
    drainDeferred();
}

void Tracer::drainDeferred() {
    // The line of a running interrupt is written only on its return but bears its start time, so
    // summaries of frames that ended meanwhile must wait for it.
    if (depth_ > 0) return;
    for (const Deferred& d : deferred_) writeLine(d.at, d.frame, d.line);
    deferred_.clear();
}

// Folds an event into the open line if the body is the same, else closes that line and opens a new
// one. The body holds the value too, so "in 3DA 00" and "in 3DA 08" don't merge. at is when the
// event began, which may be earlier than the clock now.
void Tracer::record(std::string body, std::string note, Ticks at, bool read, std::uint16_t port) {
    if (pending_.active && pending_.body == body) {
        ++pending_.count;
        if (note != pending_.note) pending_.lastNote = std::move(note);
        const Ticks gap = at - pending_.last;
        // Keeps the shortest gap between two events as the program's own pace. Zero means none is
        // known yet, so events at the same instant are left out, and flushPending() doesn't divide
        // by it.
        if (gap > 0 && (pending_.minGap == 0 || gap < pending_.minGap)) pending_.minGap = gap;
        pending_.last = at;
        pending_.lastAfter = machine_.now();
        return;
    }
    // A read of the same port with another value ends a poll where the value changed.
    const bool changed = read && pending_.read && pending_.port == port;
    // The old line must be written before its fields are overwritten below.
    flushPending(changed ? at : kNever);
    pending_.active = true;
    pending_.body = std::move(body);
    pending_.note = std::move(note);
    pending_.lastNote.clear();
    pending_.first = pending_.last = at;
    pending_.lastAfter = machine_.now();
    pending_.minGap = 0;
    // The frame is fixed at the first event, so a poll that runs over several frames is listed
    // under the one where it began.
    pending_.frame = vga_.framesDone();
    pending_.count = 1;
    pending_.read = read;
    pending_.port = port;
}

// ---- Ports.

namespace port = vga::port;

// The colour and component a data access at 3C9h reaches; the DAC moves on to
// the next component, and after blue to the next colour.
std::string Tracer::dacNote(DacCursor& at) {
    std::string s = "dac " + hex(at.index, 2) + " " + kComponent[at.component];
    // Moves the cursor as a side effect, so it must run once per data access. After "dac 05 blue"
    // the cursor is at colour 06, red; the cast wraps colour FFh to 00h.
    if (++at.component == 3) at = {std::uint8_t(at.index + 1), 0};
    return s;
}

// Besides naming the access, this updates the copies of the index registers, the attribute toggle
// and the DAC cursors. It must therefore run once for each traced write and in program order, even
// if record() then only raises a count.
std::string Tracer::outNote(std::uint16_t port, std::uint8_t value, bool wide, std::uint8_t high) {
    auto indexed = [&](const char* unit, std::uint8_t& index, std::string_view (*name)(int)) {
        index = value;
        std::string s = named(unit, value, name(value));
        // A word write to an index port also fills the data port after it: 0F02h to 3C4h reads
        // "seq 02 map mask = 0F".
        if (wide) s += " = " + hex(high, 2);
        return s;
    };
    switch (port) {
        case port::kSeqIndex: return indexed("seq", seqIndex_, port_names::sequencer);
        case port::kSeqData: return named("seq", seqIndex_, port_names::sequencer(seqIndex_));
        case port::kCrtcIndex: return indexed("crtc", crtcIndex_, port_names::crtc);
        case port::kCrtcData: return named("crtc", crtcIndex_, port_names::crtc(crtcIndex_));
        case port::kGcIndex: return indexed("gc", gcIndex_, port_names::graphics);
        case port::kGcData: return named("gc", gcIndex_, port_names::graphics(gcIndex_));
        case port::kAttrAddressData: {
            // One port takes index and data in turn. True after the flip means this byte was the
            // index and the next one will be data; a read of input status 1 sets it back.
            acData_ = !acData_;
            if (acData_) {
                acIndex_ = value & vga::ac::kIndexMask;
                // The first five characters, "attr ", are cut because the prefix already says it:
                // 10h gives "attr index 10 mode control".
                return "attr index " + named("attr", acIndex_, port_names::attribute(acIndex_)).substr(5) +
                       ((value & vga::ac::kPaletteAddressSource) ? ", display on" : "");
            }
            return named("attr", acIndex_, port_names::attribute(acIndex_));
        }
        case port::kDacWriteIndex:
            // A new index starts again at red, even if the last colour was left half written.
            // Reads have a cursor of their own.
            dacWrite_ = {value, 0};
            return "dac write index";
        case port::kDacReadIndex:
            dacRead_ = {value, 0};
            return "dac read index";
        case port::kDacData: return dacNote(dacWrite_);
        default: return std::string(port_names::port(port));
    }
}

std::string Tracer::inNote(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case port::kInputStatus1:
            // Reading this register makes the next write to the attribute port an index, as on the
            // card.
            acData_ = false;
            return (value & vga::status1::kVerticalRetrace) ? "input status 1: retrace" : "input status 1";
        case port::kDacData: return dacNote(dacRead_);
        case port::kSeqData: return named("seq", seqIndex_, port_names::sequencer(seqIndex_));
        case port::kCrtcData: return named("crtc", crtcIndex_, port_names::crtc(crtcIndex_));
        case port::kGcData: return named("gc", gcIndex_, port_names::graphics(gcIndex_));
        default: return std::string(port_names::port(port));
    }
}

void Tracer::portIn(std::uint16_t port, std::uint8_t value, Ticks at) {
    if (quiet() || !wants(trace::kPorts)) return;
    // Called before record() and for repeated reads too, because it moves the DAC cursor and
    // resets the attribute toggle.
    std::string note = inNote(port, value);
    record("in " + hex(port, 3) + " " + hex(value, 2), std::move(note), at, true, port);
}

void Tracer::portOut(std::uint16_t port, std::uint8_t value) {
    if (quiet() || !wants(trace::kPorts)) return;
    std::string note = outNote(port, value, false, 0);
    record("out " + hex(port, 3) + " " + hex(value, 2), std::move(note), machine_.now());
}

// Reads a word as two bytes, low byte from port and high byte from the next one: 34h and 12h give
// 1234h. muted_ is raised meanwhile so that the access is traced as one word. It goes back to its
// former value, also when a read throws, so that an outer mute stays in force.
std::uint16_t Tracer::in16(std::uint16_t port) {
    // Taken before the reads, as they may move the clock.
    const Ticks at = machine_.now();
    const bool wasMuted = muted_;
    muted_ = true;
    std::uint8_t lo = 0, hi = 0;
    try {
        lo = machine_.in8(port);
        hi = machine_.in8(std::uint16_t(port + 1));
    } catch (...) {
        muted_ = wasMuted;
        throw;
    }
    muted_ = wasMuted;
    const std::uint16_t v = std::uint16_t(lo | (hi << 8));
    if (!quiet() && wants(trace::kPorts)) {
        std::string note = std::string(port_names::port(port));
        // The top bit keeps word reads apart from byte reads of the same port, so that one kind
        // doesn't count as a changed value of the other.
        record("in " + hex(port, 3) + " " + hex(v, 4), std::move(note), at, true, std::uint16_t(port | 0x8000));
    }
    return v;
}

void Tracer::out16(std::uint16_t port, std::uint16_t value) {
    // Recorded before the bytes go out, so the line comes ahead of anything the writes set off.
    if (!quiet() && wants(trace::kPorts)) {
        std::string note = outNote(port, std::uint8_t(value), true, std::uint8_t(value >> 8));
        record("out " + hex(port, 3) + " " + hex(value, 4), std::move(note), machine_.now());
    }
    const bool wasMuted = muted_;
    muted_ = true;
    try {
        machine_.out8(port, std::uint8_t(value));
        machine_.out8(std::uint16_t(port + 1), std::uint8_t(value >> 8));
    } catch (...) {
        muted_ = wasMuted;
        throw;
    }
    muted_ = wasMuted;
}

// ---- Interrupts and far calls.

std::string Tracer::describeInt(std::uint8_t n, const Regs& in, const Regs& out, bool done, unsigned& kind) {
    kind = trace::kInt;
    const std::uint8_t ah = in.ah();
    const std::string handle = "#" + std::to_string(in.bx);
    auto error = [&] { return " -> error " + std::to_string(out.ax); };
    if (n == int21::kInterrupt) {
        switch (ah) {
            case int21::kCreate: case int21::kOpen: case int21::kDelete: {
                kind = trace::kFile;
                std::string name;
                // Stops at the zero byte or after 128 characters, so a missing terminator can't
                // run on. The cast wraps the offset inside the segment: with DX at FFFFh the
                // second byte comes from offset 0.
                for (int i = 0; i < 128; ++i) {
                    const std::uint8_t c = machine_.rawRead8(FarPtr{in.ds, std::uint16_t(in.dx + i)}.linear());
                    if (c == 0) break;
                    name += char(c);
                }
                const char* verb = ah == int21::kCreate ? "create " : ah == int21::kOpen ? "open " : "delete ";
                // A plain name such as GAME.DAT stands bare; an empty one, or one with a space,
                // quote or backslash, is quoted so the line stays unambiguous.
                std::string s = verb + (name.find_first_of(" \"\\") == std::string::npos && !name.empty()
                                            ? name : quoted(name));
                if (done) s += out.carry() ? error() : ah == int21::kDelete ? std::string() : " -> #" + std::to_string(out.ax);
                return s;
            }
            case int21::kClose: {
                kind = trace::kFile;
                std::string s = "close " + handle;
                if (done && out.carry()) s += error();
                return s;
            }
            case int21::kRead: case int21::kWrite: {
                kind = trace::kFile;
                std::string s = (ah == int21::kRead ? "read " : "write ") + handle + " " + std::to_string(in.cx) + " at " +
                                farPtr(in.ds, in.dx);
                if (done) s += out.carry() ? error() : " -> " + std::to_string(out.ax);
                if (ah == int21::kWrite && (in.bx == 1 || in.bx == 2)) {  // standard output and error
                    std::string text;
                    // Shows at most 80 bytes of console text; the dots below mark a longer write.
                    for (unsigned i = 0; i < in.cx && i < 80; ++i)
                        text += char(machine_.rawRead8(FarPtr{in.ds, std::uint16_t(in.dx + i)}.linear()));
                    s += " " + quoted(text) + (in.cx > 80 ? "..." : "");
                }
                return s;
            }
            case int21::kSeek: {
                kind = trace::kFile;
                static constexpr const char* kOrigin[] = {"start", "here", "end"};
                // CX:DX is one signed number: FFFFh:FFF0h is -16 and prints as "end-16". A
                // positive offset needs its plus sign added, as in "start+16".
                const std::int32_t offset = std::int32_t(std::uint32_t(in.cx) << 16 | in.dx);
                std::string s = "seek " + handle + " " + (in.al() < 3 ? kOrigin[in.al()] : "?") +
                                (offset < 0 ? "" : "+") + std::to_string(offset);
                if (done) s += out.carry() ? error() : " -> " + std::to_string(std::uint32_t(out.dx) << 16 | out.ax);
                return s;
            }
            case int21::kAllocate: {
                kind = trace::kHeap;
                std::string s = "dos alloc " + hex(in.bx, 4) + " paragraphs";
                if (done) {
                    // On failure DOS returns the size of the largest free block in BX; on success
                    // AX is the segment of the new one.
                    s += out.carry() ? error() + ", largest " + hex(out.bx, 4) : " -> " + hex(out.ax, 4) + ":0000";
                }
                return s;
            }
            case int21::kFree: case int21::kResize: {
                kind = trace::kHeap;
                std::string s = ah == int21::kFree ? "dos free " + hex(in.es, 4) + ":0000"
                                           : "dos resize " + hex(in.es, 4) + ":0000 to " + hex(in.bx, 4) + " paragraphs";
                if (done && out.carry()) s += error();
                return s;
            }
            default: break;
        }
    }
    if (n == player_protocol::kMultiplexInt) kind = trace::kPlayer;
    std::string s = "int " + hex(n, 2) + " " + regList(in, inputsOf(n, in));
    if (done) s += results(in, out);
    return s;
}

void Tracer::intEnter(std::uint8_t n, const Regs& regs) {
    // The depth must rise even if nothing is kept, since each leave lowers it. Only the outermost
    // call is stored; what it calls itself belongs to it and gets no line.
    if (depth_++ > 0 || muted_) return;
    call_ = Call{n, regs, machine_.now(), vga_.framesDone()};
}

void Tracer::intLeave(std::uint8_t n, const Regs& before, const Regs& after) {
    // The test keeps a leave without an enter from taking the depth below zero.
    if (depth_ > 0) --depth_;
    if (depth_ > 0 || muted_) return;
    unsigned kind = 0;
    std::string body = describeInt(n, before, after, true, kind);
    if (wants(kind)) {
        // A call that changed nothing counts as a read of its answer, as a poll.
        record(std::move(body), {}, call_.at, before == after || n == mouse::kInterrupt || n == 0x16, std::uint16_t(0x100 + n));
    }
    // If this call left no open line, nothing later would be sure to release the summaries held
    // back while it ran.
    if (!pending_.active) drainDeferred();
}

// Recorded on entry, as no result is shown. The depth rises even when player calls aren't wanted,
// so interrupts made inside the routine stay out of the trace either way.
void Tracer::farEnter(FarPtr entry, const Regs& regs, bool stackForm, std::uint16_t argument) {
    if (depth_++ > 0 || muted_) return;
    if (!wants(trace::kPlayer)) return;
    std::string body = "call " + farPtr(entry.seg, entry.off) + " " +
                       (stackForm ? "code " + hex(argument, 4) : regList(regs, rAX));
    std::string note;
    if (entry == player::kStackEntry || entry == player::kRegisterEntry) {
        const std::uint16_t code = stackForm ? argument : regs.ax;
        note = code == player::kPlay ? "player: play from the start"
             : code == player::kService ? "player: service"
             : code == player::kStop ? "player: stop and rewind"
                                     : "player: no such command";
    }
    record(std::move(body), std::move(note), machine_.now());
}

void Tracer::farLeave() {
    if (depth_ > 0) --depth_;
}

// ---- Video memory, frames, the run-time.

void Tracer::videoStores(std::uint32_t linear, std::uint32_t count) {
    if (quiet() || !wants(trace::kVideo) || count == 0) return;
    // Where the card decodes the stores: the planes they address.
    const Vga::WindowDecode window = vga_.windowDecode();
    // Unsigned, so an address below the window wraps to a huge offset and is turned away by the
    // same test as one above it.
    const std::uint32_t off = linear - window.base;
    if (off >= window.size) return;
    count = std::min(count, window.size - off);
    unsigned planes = 0;
    switch (window.addressing) {
        case Vga::Addressing::Chain4:
            // Neighbouring addresses fall in neighbouring planes, so four cover them all and the
            // loop can stop. Offset 5 with a count of 2 marks planes 1 and 2.
            for (std::uint32_t i = 0; i < count && i < 4; ++i) planes |= 1u << ((off + i) & 3);
            break;
        case Vga::Addressing::OddEven:
            for (std::uint32_t i = 0; i < count && i < 2; ++i) planes |= 1u << ((off + i) & 1);
            break;
        case Vga::Addressing::Planar: planes = vga_.seqReg(seq::kMapMask) & seq::kAllPlanes; break;
    }
    // A memory row at the CRTC's offset: words of two bytes, times the mode's width of an address.
    std::uint32_t pitch = std::uint32_t(vga_.crtcReg(crtc::kOffset)) * 2;
    if (vga_.crtcReg(crtc::kUnderlineLocation) & crtc::kDoublewordMode) {
        pitch *= 4;
    } else if (!(vga_.crtcReg(crtc::kModeControl) & crtc::kByteMode)) {
        pitch *= 2;
    }
    stores_ += count;
    planes_ |= planes;
    // With a pitch of zero there are no rows to tell apart and the divisions would fail; the
    // stores and planes still count.
    if (pitch) {
        const std::size_t first = std::min<std::size_t>(off / pitch, kMaxRows - 1);
        const std::size_t last = std::min<std::size_t>((off + count - 1) / pitch, kMaxRows - 1);
        // One bit per row, 64 to a word: row 70 is bit 6 of word 1. Rows past the end were clamped
        // and share the last bit.
        for (std::size_t row = first; row <= last; ++row) rows_[row >> 6] |= 1ull << (row & 63);
    }
}

// Describes the stores since the last summary and clears the counters, so it must be called once
// for each line wanted.
std::string Tracer::videoSummary() {
    std::string s = "video " + std::to_string(stores_) + (stores_ == 1 ? " store" : " stores") + " planes ";
    for (int p = 0; p < 4; ++p) {
        if (planes_ & (1u << p)) s += char('0' + p);
    }
    std::vector<std::pair<std::size_t, std::size_t>> runs;  // first, last
    std::size_t total = 0;
    // The range test lets the run search ask for the row after the last one.
    auto stored = [&](std::size_t r) { return r < kMaxRows && (rows_[r >> 6] >> (r & 63) & 1); };
    for (std::size_t r = 0; r < kMaxRows; ++r) {
        if (!stored(r)) continue;
        std::size_t e = r;
        while (stored(e + 1)) ++e;
        runs.emplace_back(r, e);
        total += e - r + 1;
        r = e;
    }
    auto run = [](const std::pair<std::size_t, std::size_t>& x) {
        std::string text = std::to_string(x.first);
        if (x.second > x.first) {
            text += '-';
            text += std::to_string(x.second);
        }
        return text;
    };
    // Runs of one length at one spacing (every other row): said so in one go.
    bool regular = runs.size() > 6;
    for (std::size_t i = 1; regular && i < runs.size(); ++i) {
        // Rows 0, 2, 4 up to 12 make seven runs of equal length and spacing, shown as "0-12 1 of
        // every 2". Six runs or fewer are listed one by one instead.
        regular = runs[i].second - runs[i].first == runs[0].second - runs[0].first &&
                  runs[i].first - runs[i - 1].first == runs[1].first - runs[0].first;
    }
    std::string ranges;
    if (regular) {
        const std::size_t length = runs[0].second - runs[0].first + 1, step = runs[1].first - runs[0].first;
        ranges = std::to_string(runs.front().first) + "-" + std::to_string(runs.back().second) + " " +
                 (length > 1 ? std::to_string(length) + " of every " : "1 of every ") + std::to_string(step);
    } else {
        for (std::size_t i = 0; i < runs.size() && i < 6; ++i) {
            if (i) ranges += ',';
            ranges += run(runs[i]);
        }
        if (runs.size() > 6) ranges += ",...";
    }
    // The number in brackets counts all marked rows, including those behind the dots.
    if (!ranges.empty()) s += " rows " + ranges + " (" + std::to_string(total) + ")";
    stores_ = 0;
    planes_ = 0;
    rows_.fill(0);
    return s;
}

void Tracer::frameEnd(std::uint64_t frame) {
    const Ticks now = machine_.now();
    if (stores_ == 0) return;
    // Made at once even if the line has to wait, because the counters must start from zero for the
    // next frame.
    std::string line = videoSummary();
    // Behind a line still open (a poll that goes on) or a call that runs.
    if (depth_ > 0 || pending_.active) {
        deferred_.push_back(Deferred{now, frame, std::move(line)});
    } else {
        writeLine(now, frame, line);
    }
}

void Tracer::getMem(std::uint16_t size, FarPtr block) {
    if (quiet() || !wants(trace::kHeap)) return;
    record("getmem " + std::to_string(size) + " -> " + farPtr(block.seg, block.off), {}, machine_.now());
}

void Tracer::freeMem(FarPtr block, std::uint16_t size) {
    if (quiet() || !wants(trace::kHeap)) return;
    record("freemem " + std::to_string(size) + " at " + farPtr(block.seg, block.off), {}, machine_.now());
}

void Tracer::runError(std::uint16_t code, std::uint16_t seg, std::uint16_t off) {
    // Goes in without a test of kinds or depth, so a runtime error is traced whatever was asked
    // for.
    record("runtime error " + std::to_string(code) + " at " + farPtr(seg, off), {}, machine_.now());
}

// Writes what is still held in order of time: the open line, the call still running, the waiting
// summaries, the stores of the unfinished frame and then the end line. Returns false with a
// message if any write failed.
bool Tracer::finish(int status, std::string_view powerOffReason, bool programExit, std::string& error) {
    const Ticks now = machine_.now();
    flushPending();
    if (depth_ > 0 && !muted_) {
        // The call the program ended in (DOS exit, or a stop while it ran).
        unsigned kind = 0;
        // The call never returned, so its entry registers fill both places and done is false.
        std::string body = describeInt(call_.n, call_.regs, call_.regs, false, kind);
        if (wants(kind)) writeLine(call_.at, call_.frame, body);
    }
    // Without this, drainDeferred() would take the call as still running and write nothing.
    depth_ = 0;
    drainDeferred();
    if (stores_ > 0 && wants(trace::kVideo)) writeLine(now, vga_.framesDone(), videoSummary());
    std::string end = programExit ? "exit " + std::to_string(status)
                                  : "off " + std::to_string(status) + " " + std::string(powerOffReason);
    // Marked last, so it appears even in a full trace, in the room that kEndReserve left.
    writeLine(now, vga_.framesDone(), end, true);
    flushBuffer();
    // fwrite may have left data in the C library's buffer, so a full disk may show only here.
    if (std::fflush(out_) != 0) failed_ = true;
    if (failed_) {
        error = std::string("write failed: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace pc
