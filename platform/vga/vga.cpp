#include "platform/vga/vga.h"

namespace pc {

Vga::Vga(Machine& machine) : machine_(machine), vram_(kPlaneSize, 0) {
    changes_.blockSeq.assign(kPlaneSize >> vram::kBlockShift, ChangeNumber{});
    machine_.mapPorts(port::kMonoCrtcIndex, port::kMonoCrtcData, this);
    machine_.mapPorts(port::kMonoInputStatus1, port::kMonoInputStatus1, this);
    machine_.mapPorts(port::kAttrAddressData, port::kGcData, this);
    machine_.mapPorts(port::kCrtcIndex, port::kCrtcData, this);
    machine_.mapPorts(port::kInputStatus1, port::kInputStatus1, this);
    machine_.mapWindow(this);
    // Until the BIOS sets a mode: a plausible 640x400 frame so the raster runs.
    crtc_.reg[crtc::kHorizontalTotal] = 0x5F;
    crtc_.reg[crtc::kHorizontalDisplayEnd] = 0x4F;
    crtc_.reg[crtc::kVerticalTotal] = 0xBF;
    crtc_.reg[crtc::kOverflow] = 0x1F;
    crtc_.reg[crtc::kVerticalRetraceStart] = 0x9C;
    crtc_.reg[crtc::kVerticalRetraceEnd] = 0x8E;
    crtc_.reg[crtc::kVerticalDisplayEnd] = 0x8F;
    crtc_.reg[crtc::kMaximumScanLine] = 0x0F;
    seq_.reg[seq::kReset] = seq::kRunning;
    seq_.reg[seq::kMapMask] = seq::kAllPlanes;
    gc_.reg[gc::kBitMask] = 0xFF;
    misc_ = 0x67;
    for (int i = 0; i < 256; ++i) setDacRgb(i);
    recomputeWritePath();
    recomputeTiming();
}

// ---- The port decode: each port to its unit.

std::uint8_t Vga::in8(std::uint16_t port) {
    const bool color = colorAddressing();
    switch (port) {
        case port::kAttrAddressData: return readAcAddress();
        case port::kAttrDataRead: return acReg(ac_.index);
        case port::kSeqIndex: return seq_.index;
        case port::kSeqData: return readSeq();
        case port::kDacMask:
        case port::kDacState:
        case port::kDacWriteIndex:
        case port::kDacData:
            return readDacPort(port);
        case port::kInputStatus0:
        case port::kFeatureControlRead:
        case port::kMiscOutputRead:
            return readMiscPort(port);
        case port::kGcIndex: return gc_.index;
        case port::kGcData: return readGc();
        case port::kCrtcIndex:
        case port::kMonoCrtcIndex:
            return (port == port::kCrtcIndex) == color ? crtc_.index : 0xFF;
        case port::kCrtcData:
        case port::kMonoCrtcData:
            return (port == port::kCrtcData) == color ? crtcReg(crtc_.index) : 0xFF;
        case port::kInputStatus1:
        case port::kMonoInputStatus1:
            return (port == port::kInputStatus1) == color ? readInputStatus1() : 0xFF;
        default:
            return 0xFF;
    }
}

void Vga::out8(std::uint16_t port, std::uint8_t value) {
    const bool color = colorAddressing();
    switch (port) {
        case port::kAttrAddressData: writeAcPort(value); return;
        case port::kMiscOutputWrite: writeMisc(value); return;
        case port::kSeqIndex: seq_.index = value; return;
        case port::kSeqData: writeSeq(value); return;
        case port::kDacMask:
        case port::kDacReadIndex:
        case port::kDacWriteIndex:
        case port::kDacData:
            writeDacPort(port, value);
            return;
        case port::kGcIndex: gc_.index = value; return;
        case port::kGcData: writeGc(value); return;
        case port::kCrtcIndex:
        case port::kMonoCrtcIndex:
            if ((port == port::kCrtcIndex) == color) crtc_.index = value;
            return;
        case port::kCrtcData:
        case port::kMonoCrtcData:
            if ((port == port::kCrtcData) == color) writeCrtc(crtc_.index, value);
            return;
        default:
            return;  // feature control and the rest: nothing the picture depends on
    }
}

}  // namespace pc
