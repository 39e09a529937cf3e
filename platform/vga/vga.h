// The VGA card: four 64 KiB planes behind the CPU window, the sequencer,
// graphics controller, CRT controller, attribute controller, miscellaneous
// output and DAC, and a raster that scans the picture out line by line.
//
// Geometry and timing come from the registers alone. The raster renders each
// line with the memory and DAC in force when it reaches the line; a frame ends
// when the vertical retrace starts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/machine.h"

namespace pc {

// Register indices, named as in the hardware manuals.
namespace seq {
constexpr std::uint8_t kReset = 0x00, kClockingMode = 0x01, kMapMask = 0x02, kCharMapSelect = 0x03,
                       kMemoryMode = 0x04;
}
namespace gc {
constexpr std::uint8_t kSetReset = 0x00, kEnableSetReset = 0x01, kColorCompare = 0x02, kDataRotate = 0x03,
                       kReadMapSelect = 0x04, kMode = 0x05, kMisc = 0x06, kColorDontCare = 0x07,
                       kBitMask = 0x08;
}
namespace crtc {
constexpr std::uint8_t kHorizontalTotal = 0x00, kHorizontalDisplayEnd = 0x01, kStartHorizontalBlanking = 0x02,
                       kEndHorizontalBlanking = 0x03, kStartHorizontalRetrace = 0x04,
                       kEndHorizontalRetrace = 0x05, kVerticalTotal = 0x06, kOverflow = 0x07,
                       kPresetRowScan = 0x08, kMaximumScanLine = 0x09, kCursorStart = 0x0A, kCursorEnd = 0x0B,
                       kStartAddressHigh = 0x0C, kStartAddressLow = 0x0D, kCursorLocationHigh = 0x0E,
                       kCursorLocationLow = 0x0F, kVerticalRetraceStart = 0x10, kVerticalRetraceEnd = 0x11,
                       kVerticalDisplayEnd = 0x12, kOffset = 0x13, kUnderlineLocation = 0x14,
                       kStartVerticalBlanking = 0x15, kEndVerticalBlanking = 0x16, kModeControl = 0x17,
                       kLineCompare = 0x18;
constexpr int kCount = 0x19;
}
namespace ac {
constexpr std::uint8_t kModeControl = 0x10, kOverscanColor = 0x11, kColorPlaneEnable = 0x12,
                       kHorizontalPelPanning = 0x13, kColorSelect = 0x14;
constexpr int kCount = 0x15;
}
namespace port {
constexpr std::uint16_t kAttrAddressData = 0x3C0, kAttrDataRead = 0x3C1, kMiscOutputWrite = 0x3C2,
                        kInputStatus0 = 0x3C2, kSeqIndex = 0x3C4, kSeqData = 0x3C5, kDacMask = 0x3C6,
                        kDacReadIndex = 0x3C7, kDacState = 0x3C7, kDacWriteIndex = 0x3C8, kDacData = 0x3C9,
                        kFeatureControlRead = 0x3CA, kMiscOutputRead = 0x3CC, kGcIndex = 0x3CE,
                        kGcData = 0x3CF, kCrtcIndex = 0x3D4, kCrtcData = 0x3D5, kInputStatus1 = 0x3DA,
                        kMonoCrtcIndex = 0x3B4, kMonoCrtcData = 0x3B5, kMonoInputStatus1 = 0x3BA;
}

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
    std::uint64_t hash = 0;             // FNV-1a 64 of the RGB bytes
    bool changed = true;                // differs from the frame before
    const std::uint8_t* rowsChanged = nullptr;  // per row: 1 when it differs from the frame before
};

std::uint64_t fnv1a64(const std::uint8_t* data, std::size_t size,
                      std::uint64_t basis = 14695981039346656037ull);

class Vga final : public PortDevice, public MemoryDevice {
public:
    static constexpr int kPlaneSize = 0x10000;

    explicit Vga(Machine& machine);

    // PortDevice / MemoryDevice.
    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;
    Ticks nextChange(std::uint16_t port, Ticks now) override;
    std::uint8_t memRead(std::uint32_t linear) override;
    bool memWrite(std::uint32_t linear, std::uint8_t value) override;

    // Register and memory state, for the video BIOS, hosts and tests.
    std::uint8_t seqReg(int i) const { return seq_[i & 7]; }
    std::uint8_t gcReg(int i) const { return gc_[i & 15]; }
    std::uint8_t crtcReg(int i) const { return i < crtc::kCount ? crtc_[i] : 0; }
    std::uint8_t acReg(int i) const { return i < ac::kCount ? ac_[i] : 0; }
    std::uint8_t misc() const { return misc_; }
    std::uint8_t planeByte(int plane, std::uint16_t offset) const {
        return std::uint8_t(vram_[offset] >> (8 * (plane & 3)));
    }
    void setPlaneByte(int plane, std::uint16_t offset, std::uint8_t v);
    // Every byte of one plane set to `v` (the BIOS clearing video memory).
    void fillPlane(int plane, std::uint8_t v);
    std::array<std::uint8_t, 3> dacEntry(int i) const { return dac_[i & 255]; }
    std::uint8_t dacMask() const { return dacMask_; }

    const VgaTiming& timing() const { return timing_; }
    // The start address the raster uses for the frame it draws: CRTC 0Ch/0Dh as
    // they stood when the last vertical retrace began.
    std::uint16_t displayStart() const { return startLatch_; }
    // The raster's line at the current time, 0 at the first displayed line.
    int currentLine() const;
    // When raster line `line` next begins (now, if it begins now).
    Ticks nextLineStart(int line) const;
    bool inVerticalRetrace() const;

    // Frames. Rendering is off until a host asks for frames; frames are counted
    // either way.
    using FrameSink = std::function<void(const Frame&)>;
    void setFrameSink(FrameSink sink) { sink_ = std::move(sink); }
    void setRendering(bool on);
    // Whether frames carry their hash (costly; only the frame log needs it).
    void setHashing(bool on) { hashing_ = on; }
    std::uint64_t framesDone() const { return frames_; }
    // The picture as the raster last drew it (native size, RGB).
    const std::vector<std::uint8_t>& picture() const { return rgb_; }
    // Renders what the raster would show now, whole, for the frame on screen at
    // the end of a run.
    void renderWhole();

private:
    struct RasterPos {
        std::int64_t k;  // lines since the anchor
        int line;        // line within the frame
    };

    void recomputeTiming();
    void scheduleFrameEnd();
    void onFrameEnd();
    RasterPos rasterAt(Ticks t) const;
    Ticks lineStartFrom(int line, bool strictlyLater) const;
    Ticks lineStart(std::int64_t k) const;
    void catchUp() {
        if (machine_.now() >= nextRenderAt_) renderDue();
    }
    // Something every row shows changed (a register, the DAC).
    void changed() {
        catchUp();
        globalSeq_ = ++changeSeq_;
    }
    // Video memory at `offset` changed.
    void memoryChanged(std::uint32_t offset) {
        if (!timing_.graphics) {  // text rows also show the font in plane 2
            globalSeq_ = ++changeSeq_;
        } else {
            blockSeq_[offset >> kBlockShift] = ++changeSeq_;
        }
    }
    bool rowStale(int row, std::uint32_t addr, int shift) const;
    bool displayRunning() const { return (seq_[seq::kReset] & 3) == 3; }
    void renderDue();
    [[gnu::noinline]] void storeAfterRendering(std::uint32_t off, std::uint32_t cell);
    void renderLine(int line);
    void updateNextRender();
    void recomputeWritePath();
    void publishDirectStores();
    void writeCrtc(int index, std::uint8_t value);
    void writeAc(int index, std::uint8_t value);
    bool mapAddress(std::uint32_t linear, std::uint32_t& offset) const;
    std::uint32_t dacRgb(int index) const { return dacRgb_[index & dacMask_]; }
    void setDacRgb(int i);

    Machine& machine_;
    std::vector<std::uint32_t> vram_;  // one doubleword per offset: plane p in byte p
    std::uint32_t latch_ = 0;

    std::uint8_t misc_ = 0;
    std::array<std::uint8_t, 8> seq_{};
    std::array<std::uint8_t, 16> gc_{};
    std::array<std::uint8_t, crtc::kCount> crtc_{};
    std::array<std::uint8_t, ac::kCount> ac_{};
    std::uint8_t seqIndex_ = 0, gcIndex_ = 0, crtcIndex_ = 0, acIndex_ = 0;
    bool acFlipFlopData_ = false;
    bool acPaletteSource_ = true;

    std::array<std::array<std::uint8_t, 3>, 256> dac_{};
    std::array<std::uint32_t, 256> dacRgb_{};
    std::uint8_t dacMask_ = 0xFF;
    std::uint8_t dacWriteIndex_ = 0, dacReadIndex_ = 0;
    int dacWriteComponent_ = 0, dacReadComponent_ = 0;
    std::array<std::uint8_t, 3> dacPending_{};
    bool dacReadMode_ = false;

    // The CPU side, worked out when its registers change.
    bool fastWrite_ = false;  // write mode 0 with nothing but the map mask in play
    enum class Addressing : std::uint8_t { Chain4, OddEven, Planar };
    Addressing addressing_ = Addressing::Planar;
    std::uint32_t windowBase_ = 0xA0000, windowSize_ = 0x20000;  // from GC 06h
    std::uint32_t mapMaskBits_ = 0xFFFFFFFFu;                     // sequencer 02h, a byte a plane

    // Raster.
    VgaTiming timing_;
    Ticks anchorTime_ = 0;  // a line starts here...
    int anchorLine_ = 0;    // ...and this is its number in the frame
    Machine::EventId frameEvent_ = 0;
    std::uint64_t frames_ = 0;

    // Rendering.
    bool rendering_ = false;
    std::uint64_t frameStartSeq_ = 0;  // changeSeq_ when the frame being drawn began
    std::uint64_t cleanSeq_ = 0;       // every row was drawn or found current at this change
    FrameSink sink_;
    std::vector<std::uint8_t> rgb_;
    // Change tracking: every change takes the next number of changeSeq_; a row
    // is drawn again only when a change newer than its own drawing touches it.
    static constexpr int kBlockShift = 4;  // memory is tracked in blocks of 16 offsets
    std::vector<std::uint8_t> rowsChanged_;  // rows drawn anew since the last frame
    std::vector<std::uint64_t> rowSeq_;    // change sequence each native row was drawn at
    std::vector<std::uint64_t> blockSeq_;  // last change of each memory block
    std::uint64_t changeSeq_ = 1;
    std::uint64_t globalSeq_ = 1;  // last change that every row shows
    std::uint16_t startLatch_ = 0;
    std::int64_t renderFrameK_ = 0;  // anchor-relative k of line 0 of the frame being drawn
    int renderedLine_ = 0;           // next line of that frame to draw
    Ticks nextRenderAt_ = kNever;
    bool frameChanged_ = true;
    std::uint64_t lastHash_ = 0;
    bool haveHash_ = false;
    bool haveFrame_ = false;
    bool hashing_ = true;
    std::uint64_t blinkFrames_ = 0;
};

}  // namespace pc
