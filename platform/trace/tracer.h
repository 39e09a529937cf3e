// The trace: one line per thing the running program asks of the PC, in order,
// with its virtual time and frame. It is the machine's trace sink
// (platform/trace_sink.h): the machine, the card and the run-time call in here
// only while it is attached (one pointer test each otherwise).
//
// Line: "MICROSECONDS FRAME WHAT", e.g. "1203 0 out 3C4 0604  ; seq 04 memory mode = 06".
// The same line repeated without change is written once with a count; video
// memory stores become one summary line per frame. docs/trace.md has the rest.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/trace_sink.h"
#include "platform/types.h"

namespace pc {

class Machine;
class Vga;

// What a trace shows; --trace-only takes their names.
namespace trace {
enum Kind : unsigned {
    kPorts = 1u << 0,
    kInt = 1u << 1,
    kPlayer = 1u << 2,
    kFile = 1u << 3,
    kHeap = 1u << 4,
    kVideo = 1u << 5,
};
constexpr unsigned kAllKinds = 0x3F;
// "ports,int,...": false with a message for an unknown or empty name.
bool parseKinds(std::string_view text, unsigned& kinds, std::string& error);
// A trace stops growing at this size and says so.
constexpr std::uint64_t kDefaultLimit = 64ull << 20;
}  // namespace trace

class Tracer final : public TraceSink {
public:
    // Writes to `out` (not owned; the caller closes it after finish()).
    Tracer(Machine& machine, const Vga& vga, std::FILE* out, unsigned kinds = trace::kAllKinds,
           std::uint64_t limit = trace::kDefaultLimit);
    ~Tracer() override;
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;

    // ---- The sink (trace_sink.h says what each tells). The 16-bit port
    // forms write one line for the two byte accesses; the window tap counts
    // every store that reaches the card through it.
    void portIn(std::uint16_t port, std::uint8_t value, Ticks at) override;
    void portOut(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t in16(std::uint16_t port) override;
    void out16(std::uint16_t port, std::uint16_t value) override;
    void intEnter(std::uint8_t n, const Regs& regs) override;
    void intLeave(std::uint8_t n, const Regs& before, const Regs& after) override;
    void farEnter(FarPtr entry, const Regs& regs, bool stackForm, std::uint16_t argument) override;
    void farLeave() override;
    MemoryDevice* tapWindow(MemoryDevice* device) override;
    void videoStores(std::uint32_t linear, std::uint32_t count) override;
    void frameEnd(std::uint64_t frame) override;
    void getMem(std::uint16_t size, FarPtr block) override;
    void freeMem(FarPtr block, std::uint16_t size) override;
    void runError(std::uint16_t code, std::uint16_t seg, std::uint16_t off) override;

    // ---- The end of the run: "exit N" for the program's own end, else "off N
    // reason". Writes what is pending and flushes; false with a message when
    // the file could not be written.
    bool finish(int status, std::string_view powerOffReason, bool programExit, std::string& error);

    std::uint64_t bytesWritten() const { return written_; }
    bool truncated() const { return full_; }

private:
    struct Pending {
        bool active = false;
        std::string body;  // without time, frame or count
        std::string note;  // "; ..." of the first line
        std::string lastNote;  // and of the last, when they differ
        Ticks first = 0, last = 0, minGap = 0;
        Ticks lastAfter = 0;  // the clock after the last access (later when the machine skipped ahead)
        std::uint64_t frame = 0;
        std::uint64_t count = 0;
        bool read = false;  // a read of port `port` (its count spans to the change)
        std::uint16_t port = 0;
    };
    struct Call {
        std::uint8_t n = 0;
        Regs regs;
        Ticks at = 0;
        std::uint64_t frame = 0;
    };

    bool wants(unsigned kind) const { return (kinds_ & kind) != 0; }
    bool quiet() const { return depth_ > 0 || muted_; }
    // A line, or another of the pending one.
    void record(std::string body, std::string note, Ticks at, bool read = false, std::uint16_t port = 0);
    // Writes the pending line, then the frame lines held back behind it.
    // `changedAt`: when a read saw the value change, if one did.
    void flushPending(Ticks changedAt = kNever);
    void drainDeferred();
    // `last`: the line that ends the trace, written even when it is full.
    void writeLine(Ticks at, std::uint64_t frame, std::string_view text, bool last = false);
    void put(std::string_view text);
    void flushBuffer();
    std::string outNote(std::uint16_t port, std::uint8_t value, bool wide, std::uint8_t high);
    std::string inNote(std::uint16_t port, std::uint8_t value);
    struct DacCursor;
    std::string dacNote(DacCursor& at);
    std::string describeInt(std::uint8_t n, const Regs& before, const Regs& after, bool done, unsigned& kind);
    std::string videoSummary();

    class WindowTap;
    Machine& machine_;
    const Vga& vga_;
    std::unique_ptr<WindowTap> tap_;
    std::FILE* out_;
    unsigned kinds_;
    std::uint64_t limit_;
    std::string buffer_;
    std::uint64_t written_ = 0;
    bool full_ = false;
    bool failed_ = false;

    Pending pending_;
    int depth_ = 0;  // inside a service: its own accesses are the PC's, not the program's
    bool muted_ = false;
    Call call_;
    struct Deferred {
        Ticks at;
        std::uint64_t frame;
        std::string line;
    };
    std::vector<Deferred> deferred_;  // frame lines that came during a call or a pending line

    // What the programs set up, to name the data port writes.
    std::uint8_t seqIndex_ = 0, crtcIndex_ = 0, gcIndex_ = 0, acIndex_ = 0;
    bool acData_ = false;
    struct DacCursor {
        std::uint8_t index = 0;
        int component = 0;  // 0 red, 1 green, 2 blue
    };
    DacCursor dacWrite_, dacRead_;

    // Video stores of the frame being drawn.
    std::uint64_t stores_ = 0;
    unsigned planes_ = 0;
    static constexpr std::size_t kMaxRows = 4096;
    std::array<std::uint64_t, kMaxRows / 64> rows_{};  // a bit per memory row
};

}  // namespace pc
