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
//   timing.h                the geometry and timing the registers give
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
//   row_paint.h             the pixels of a 256-colour row from its bytes and the DAC
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/frame.h"
#include "platform/machine.h"
#include "platform/store_window.h"
#include "platform/vga/registers.h"
#include "platform/vga/row_paint.h"
#include "platform/vga/timing.h"
#include "platform/zeroed_array.h"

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
    void memReadRun(std::uint32_t linear, std::uint8_t* out, std::uint32_t count) override;
    std::uint32_t memWriteRun(std::uint32_t linear, const std::uint8_t* bytes, std::uint32_t count) override;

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
    // setPlaneByte(plane, first + i * stride, byteAt(i)) for i < count, in turn.
    template <class ByteAt>
    void setPlaneBytes(int plane, std::uint32_t first, std::uint32_t stride, std::uint32_t count, ByteAt byteAt) {
        const int shift = 8 * (plane & 3);
        const std::uint32_t keep = ~(0xFFu << shift);
        std::uint32_t i = 0;
        // Up to the first byte that changes memory: the lines the raster has
        // passed are drawn then, once, and leave its next line ahead.
        for (; i < count; ++i) {
            const std::uint16_t off = std::uint16_t(first + i * stride);
            if (((vram_[off] & keep) | (std::uint32_t(byteAt(i)) << shift)) != vram_[off]) break;
        }
        if (i == count) return;
        catchUp();
        // Each change takes the next number, as memoryChanged gives it: the
        // number counted here, stored once at the end.
        const bool text = !timing_.graphics;  // text rows also show the font in plane 2
        ChangeNumber seq = changes_.changeSeq;
        for (; i < count; ++i) {
            const std::uint16_t off = std::uint16_t(first + i * stride);
            const std::uint32_t next = (vram_[off] & keep) | (std::uint32_t(byteAt(i)) << shift);
            if (next == vram_[off]) continue;
            vram_[off] = next;
            ++seq;
            if (!text) changes_.blockSeq[off >> vram::kBlockShift] = seq;
        }
        changes_.changeSeq = seq;
        if (text) changes_.globalSeq = seq;
    }
    // A text mode's planes as the BIOS sets them: the 8x16 glyphs (16 bytes
    // a character) into plane 2, 32 bytes a character, the rest of each 0;
    // with `blank`, a space in plane 0 and `attribute` in plane 1 at every
    // even offset. The same memory and change numbers as setPlaneBytes for
    // plane 2, then 0, then 1.
    void loadTextPlanes(const std::uint8_t* glyphs, bool blank, std::uint8_t attribute);
    // Every byte of one plane set to `v` (the BIOS clearing video memory).
    void fillPlane(int plane, std::uint8_t v);
    // fillPlane for each plane of `planes` (bits 0-3), in one pass over the memory.
    void fillPlanes(std::uint8_t planes, std::uint8_t v);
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
    // Told of every frame's end, drawn or not, after the frame sink: the
    // frame's number and the time it ended.
    using FrameEndWatch = std::function<void(std::uint64_t number, Ticks end)>;
    void setFrameEndWatch(FrameEndWatch watch) { scan_.endWatch = std::move(watch); }
    void setRendering(bool on);
    std::uint64_t framesDone() const { return raster_.frames; }
    // The picture as the raster last drew it (native size, RGB); empty while
    // nothing has been drawn at this size (no rendering, no renderWhole).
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
        StoreWindow storeWindow;                         // as handed to the machine
    };
    // The raster's clock (timing.cpp).
    struct Raster {
        Ticks anchorTime = 0;  // a line starts here...
        int anchorLine = 0;    // ...and this is its number in the frame
        // Lines per picosecond as a fraction in lowest terms (the dot clock
        // over the picoseconds of a line's dots), and the time a line shows
        // its display: from the timing, worked out when it changes.
        std::int64_t linesNum = 0, linesDen = 1;
        Ticks displayTicks = 0;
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
        FrameEndWatch endWatch;
        std::vector<std::uint8_t> rgb;
        std::vector<std::uint8_t> rowsChanged;  // rows whose pixels changed since the last frame
        std::vector<std::uint8_t> rowDrawn;     // a row drawn by paintRow, before it is compared and kept
        std::vector<ChangeNumber> rowSeq;       // change sequence each native row was drawn at
        // The memory cells each graphics row was last drawn from (cellsKept a
        // row, kept[row] when they are there), so that a row whose blocks
        // changed but whose own cells did not is known current without drawing;
        // a 256-colour row is painted from them.
        std::vector<std::uint32_t> rowCells;
        std::vector<std::uint8_t> kept;
        int cellsKept = 0;
        std::uint16_t startLatch = 0;
        std::int64_t renderFrameK = 0;  // anchor-relative k of line 0 of the frame being drawn
        int renderedLine = 0;           // next line of that frame to draw
        Ticks nextRenderAt = kNever;
        bool frameChanged = true;
        bool haveFrame = false;
        std::uint64_t blinkFrames = 0;
        RowPaint256 paint256;
        ChangeNumber paletteSeq{0};  // globalSeq when paint256 took the DAC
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
    // The picture at the size of the timing, black where nothing was drawn:
    // made once drawing needs it.
    void sizePicture();
    // Read mode 1: the bits of the pixels whose planes in `latch` match the
    // colour compare register where the don't-care register looks.
    [[gnu::noinline]] std::uint8_t colourCompare(std::uint32_t latch) const;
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
    // Keeps the cells graphics row `row` shows (from `addr` in steps of
    // `shift`); true when they are those it kept before.
    bool keepRowCells(int row, std::uint32_t addr, int shift);
    bool displayRunning() const { return (seq_.reg[seq::kReset] & seq::kRunning) == seq::kRunning; }
    void renderDue();
    void renderLine(int line);
    // A row of the text and 16-colour modes, and of any mode while the
    // display is off.
    void paintRow(int line, std::uint32_t addr, int shift, int charHeight, std::uint8_t* out);
    void updateNextRender();

    Machine& machine_;
    // One doubleword per offset: plane p in byte p. A memory block (16
    // offsets) is one cache line.
    ZeroedArray<std::uint32_t, 64> vram_;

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
