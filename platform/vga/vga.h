// The VGA card: four 64 KiB planes behind the CPU window, the sequencer,
// graphics controller, CRT controller, attribute controller, miscellaneous
// output and DAC, and a raster that scans the picture out line by line.
//
// Geometry and timing come from the registers alone. The raster renders each
// line with the memory and DAC in force when it reaches the line; a frame ends
// when the vertical retrace starts.
//
// The card's files, one unit each:
//   registers.h             ports, register indices and bits (shared with the programs)
//   vga.cpp                 power-on state, the port decode to the units
//   misc_output.cpp         general registers: misc output, feature control, input status
//   sequencer.cpp           sequencer registers
//   crtc.cpp                CRT controller registers
//   graphics_controller.cpp graphics controller registers
//   attribute_controller.cpp attribute controller registers
//   dac.cpp                 the DAC: palette, mask, read and write indices
//   cpu_window.cpp          the CPU window: addressing, latches, read and write modes, and
//                           the store window (platform/store_window.h) it opens for the machine
//   timing.cpp              geometry and timing from the registers, the raster's position
//   scanout.cpp             drawing lines as the raster passes them, frames
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/machine.h"
#include "platform/vga/registers.h"
#include "platform/store_window.h"

namespace pc {

namespace port = ::vga::port;
namespace misc = ::vga::misc;
namespace status0 = ::vga::status0;
namespace status1 = ::vga::status1;
namespace seq = ::vga::seq;
namespace gc = ::vga::gc;
namespace crtc = ::vga::crtc;
namespace ac = ::vga::ac;
namespace dac = ::vga::dac;

// Display geometry and timing derived from the registers.
struct VgaTiming {
    std::int64_t dotClockHz = 0;  // after the sequencer's divide-by-two
    int charDots = 8;
    int hTotalChars = 0;
    int hDisplayChars = 0;
    int vTotalLines = 0;
    int vDisplayLines = 0;
    int vRetraceStart = 0;
    int vRetraceEnd = 0;  // first line after the retrace
    bool graphics = false;
    bool color256 = false;
    int scanLinesPerRow = 1;  // graphics: scan lines showing one memory row
    int width = 0;            // native frame size
    int height = 0;

    std::int64_t dotsPerLine() const { return std::int64_t(hTotalChars) * charDots; }
    // The lines of a frame that are drawn, 0 to drawnLines() - 1: those
    // displayed before the vertical retrace begins.
    int drawnLines() const { return std::min(vDisplayLines, vRetraceStart); }
    double refreshHz() const {
        return dotsPerLine() && vTotalLines ? double(dotClockHz) / double(dotsPerLine()) / vTotalLines : 0.0;
    }
    bool operator==(const VgaTiming&) const = default;
};

// One finished frame: an RGB image at the mode's native size.
struct Frame {
    std::uint64_t number = 0;  // counted from 0 at power-on
    Ticks end = 0;             // virtual time of the retrace start that ended it
    int width = 0;
    int height = 0;
    double hz = 0;
    const std::uint8_t* rgb = nullptr;  // width * height * 3 bytes, row by row
    bool changed = true;                // differs from the frame before
    const std::uint8_t* rowsChanged = nullptr;  // per row: 1 when it differs from the frame before
};

class Vga final : public PortDevice, public MemoryDevice {
public:
    static constexpr int kPlaneSize = 0x10000;

    explicit Vga(Machine& machine);

    // PortDevice (vga.cpp, misc_output.cpp) / MemoryDevice (cpu_window.cpp).
    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;
    Ticks nextChange(std::uint16_t port, Ticks now) override;
    std::uint8_t memRead(std::uint32_t linear) override;
    bool memWrite(std::uint32_t linear, std::uint8_t value) override;

    // Register and memory state, for the video BIOS, hosts and tests.
    std::uint8_t seqReg(int i) const { return seq_.reg[i & 7]; }
    std::uint8_t gcReg(int i) const { return gc_.reg[i & 15]; }
    std::uint8_t crtcReg(int i) const { return i < crtc::kCount ? crtc_.reg[i] : 0; }
    std::uint8_t acReg(int i) const { return i < ac::kCount ? ac_.reg[i] : 0; }
    std::uint8_t misc() const { return misc_; }
    std::uint8_t planeByte(int plane, std::uint16_t offset) const {
        return std::uint8_t(vram_[offset] >> (8 * (plane & 3)));
    }
    void setPlaneByte(int plane, std::uint16_t offset, std::uint8_t v);
    // Every byte of one plane set to `v` (the BIOS clearing video memory).
    void fillPlane(int plane, std::uint8_t v);
    // The change numbers: the last one taken, and the last of a memory block's.
    ChangeNumber lastChange() const { return changes_.changeSeq; }
    ChangeNumber blockChange(int block) const { return changes_.blockSeq[std::size_t(block)]; }
    std::array<std::uint8_t, 3> dacEntry(int i) const { return dac_.entry[i & 255]; }
    std::uint8_t dacMask() const { return dac_.mask; }

    // The CPU window's decode as the registers stand (cpu_window.cpp): where
    // it lies (graphics controller 06h) and how an address in it picks planes
    // (sequencer 04h).
    enum class Addressing : std::uint8_t { Chain4, OddEven, Planar };
    struct WindowDecode {
        std::uint32_t base = 0, size = 0;  // linear addresses base to base + size - 1
        Addressing addressing = Addressing::Planar;
    };
    WindowDecode windowDecode() const { return {cpu_.base, cpu_.size, cpu_.addressing}; }

    // The raster (timing.cpp).
    const VgaTiming& timing() const { return timing_; }
    // The start address the raster uses for the frame it draws: CRTC 0Ch/0Dh as
    // they stood when the last vertical retrace began.
    std::uint16_t displayStart() const { return scan_.startLatch; }
    // The raster's line at the current time, 0 at the first displayed line.
    int currentLine() const;
    // When raster line `line` next begins (now, if it begins now).
    Ticks nextLineStart(int line) const;
    bool inVerticalRetrace() const;

    // Frames (scanout.cpp). Rendering is off until a host asks for frames;
    // frames are counted either way.
    using FrameSink = std::function<void(const Frame&)>;
    void setFrameSink(FrameSink sink) { scan_.sink = std::move(sink); }
    void setRendering(bool on);
    std::uint64_t framesDone() const { return raster_.frames; }
    // The picture as the raster last drew it (native size, RGB).
    const std::vector<std::uint8_t>& picture() const { return scan_.rgb; }
    // Renders what the raster would show now, whole, for the frame on screen at
    // the end of a run.
    void renderWhole();

private:
    // ---- The units' state.
    struct Sequencer {  // sequencer.cpp
        std::uint8_t index = 0;
        std::array<std::uint8_t, seq::kCount> reg{};
    };
    struct GraphicsController {  // graphics_controller.cpp
        std::uint8_t index = 0;
        std::array<std::uint8_t, gc::kCount> reg{};
    };
    struct CrtController {  // crtc.cpp
        std::uint8_t index = 0;
        std::array<std::uint8_t, crtc::kCount> reg{};
    };
    struct AttributeController {  // attribute_controller.cpp
        std::uint8_t index = 0;
        std::array<std::uint8_t, ac::kCount> reg{};
        bool flipFlopData = false;   // the next write to 3C0h is data, not an index
        bool paletteSource = true;   // the address register's palette address source bit
    };
    struct Dac {  // dac.cpp
        std::array<std::array<std::uint8_t, 3>, 256> entry{};
        std::array<std::uint32_t, 256> rgb{};  // each entry widened to 8-bit RGB
        std::uint8_t mask = 0xFF;
        std::uint8_t writeIndex = 0, readIndex = 0;
        int writeComponent = 0, readComponent = 0;
        std::array<std::uint8_t, 3> pending{};
        bool readMode = false;
    };
    // The CPU side, worked out when its registers change (cpu_window.cpp).
    struct CpuWindow {
        std::uint32_t latch = 0;
        bool fastWrite = false;  // write mode 0 with nothing but the map mask in play
        Addressing addressing = Addressing::Planar;
        std::uint32_t base = segment::base(segment::kGraphics), size = 0x20000;  // from GC 06h
        std::uint32_t mapMaskBits = 0xFFFFFFFFu;       // sequencer 02h, a byte a plane
    };
    // The raster's clock (timing.cpp).
    struct Raster {
        Ticks anchorTime = 0;  // a line starts here...
        int anchorLine = 0;    // ...and this is its number in the frame
        Machine::EventId frameEvent = 0;
        std::uint64_t frames = 0;
    };
    // Change tracking: every change takes the next number of changeSeq; a row
    // is drawn again only when a change newer than its own drawing touches it.
    struct Changes {
        std::vector<ChangeNumber> blockSeq;  // last change of each memory block
        ChangeNumber changeSeq{1};
        ChangeNumber globalSeq{1};  // last change that every row shows
    };
    // Drawing and frames (scanout.cpp).
    struct Scanout {
        bool rendering = false;
        ChangeNumber frameStartSeq;  // changeSeq when the frame being drawn began
        ChangeNumber cleanSeq;       // every row was drawn or found current at this change
        FrameSink sink;
        std::vector<std::uint8_t> rgb;
        std::vector<std::uint8_t> rowsChanged;  // rows whose pixels changed since the last frame
        std::vector<std::uint8_t> rowDrawn;     // a row drawn, before it is compared and kept
        std::vector<ChangeNumber> rowSeq;       // change sequence each native row was drawn at
        std::uint16_t startLatch = 0;
        std::int64_t renderFrameK = 0;  // anchor-relative k of line 0 of the frame being drawn
        int renderedLine = 0;           // next line of that frame to draw
        Ticks nextRenderAt = kNever;
        bool frameChanged = true;
        bool haveFrame = false;
        std::uint64_t blinkFrames = 0;
    };
    struct RasterPos {
        std::int64_t k;  // lines since the anchor
        int line;        // line within the frame
    };

    // ---- Registers, one unit each (misc_output.cpp, sequencer.cpp, graphics_controller.cpp,
    // crtc.cpp, attribute_controller.cpp, dac.cpp).
    std::uint8_t readMiscPort(std::uint16_t port);
    void writeMisc(std::uint8_t value);
    std::uint8_t readInputStatus1();
    std::uint8_t readSeq() const { return seq_.reg[seq_.index & 7]; }
    void writeSeq(std::uint8_t value);
    std::uint8_t readGc() const { return gc_.reg[gc_.index & 15]; }
    void writeGc(std::uint8_t value);
    void writeCrtc(int index, std::uint8_t value);
    std::uint8_t readAcAddress() const;
    void writeAcPort(std::uint8_t value);
    void writeAc(int index, std::uint8_t value);
    std::uint8_t readDacPort(std::uint16_t port);
    void writeDacPort(std::uint16_t port, std::uint8_t value);
    std::uint32_t dacRgb(int index) const { return dac_.rgb[index & dac_.mask]; }
    void setDacRgb(int i);
    bool colorAddressing() const { return misc_ & misc::kColorAddressing; }

    // ---- Timing (timing.cpp).
    void recomputeTiming();
    void scheduleFrameEnd();
    RasterPos rasterAt(Ticks t) const;
    Ticks lineStartFrom(int line, bool strictlyLater) const;
    Ticks lineStart(std::int64_t k) const;

    // ---- CPU window (cpu_window.cpp).
    void recomputeWritePath();
    void publishStoreWindow();
    bool mapAddress(std::uint32_t linear, std::uint32_t& offset) const;
    [[gnu::noinline]] void storeAfterRendering(std::uint32_t off, std::uint32_t cell);

    // ---- Scanout (scanout.cpp).
    void onFrameEnd();
    void catchUp() {
        if (machine_.now() >= scan_.nextRenderAt) renderDue();
    }
    // Something every row shows changed (a register, the DAC).
    void changed() {
        catchUp();
        changes_.globalSeq = ++changes_.changeSeq;
    }
    // Video memory at `offset` changed.
    void memoryChanged(std::uint32_t offset) {
        if (!timing_.graphics) {  // text rows also show the font in plane 2
            changes_.globalSeq = ++changes_.changeSeq;
        } else {
            changes_.blockSeq[offset >> vram::kBlockShift] = ++changes_.changeSeq;
        }
    }
    bool rowStale(int row, std::uint32_t addr, int shift) const;
    bool displayRunning() const { return (seq_.reg[seq::kReset] & seq::kRunning) == seq::kRunning; }
    void renderDue();
    void renderLine(int line);
    void paintRow(int line, std::uint32_t addr, int shift, int charHeight, std::uint8_t* out);
    void updateNextRender();

    Machine& machine_;
    std::vector<std::uint32_t> vram_;  // one doubleword per offset: plane p in byte p

    std::uint8_t misc_ = 0;
    Sequencer seq_;
    CrtController crtc_;
    GraphicsController gc_;
    AttributeController ac_;
    Dac dac_;
    CpuWindow cpu_;

    VgaTiming timing_;
    Raster raster_;
    Changes changes_;
    Scanout scan_;
};

}  // namespace pc
