/*
 * Copies the card's colours, registers, timing and frame count into a plain value, so that drawing
 * from it needs no access to the card.
 */
#include "platform/host/window/card_view.h"

#include "platform/vga/vga.h"

namespace host {

CardView cardView(const pc::Vga& vga, pc::Ticks now) {
    CardView v;
    for (int i = 0; i < 256; ++i) v.dac[std::size_t(i)] = vga.dacEntry(i);
    v.dacMask = vga.dacMask();
    v.misc = vga.misc();
    // The array's own size says how many registers are read, here and below.
    for (int i = 0; i < int(v.seq.size()); ++i) v.seq[std::size_t(i)] = vga.seqReg(i);
    for (int i = 0; i < int(v.crtc.size()); ++i) v.crtc[std::size_t(i)] = vga.crtcReg(i);
    for (int i = 0; i < int(v.gc.size()); ++i) v.gc[std::size_t(i)] = vga.gcReg(i);
    for (int i = 0; i < int(v.ac.size()); ++i) v.ac[std::size_t(i)] = vga.acReg(i);
    v.timing = vga.timing();
    v.frame = vga.framesDone();
    v.now = now;
    return v;
}

}  // namespace host
