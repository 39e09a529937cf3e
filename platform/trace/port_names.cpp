/*
 * Turns port numbers and card register indices into fixed names for display. Registers are looked
 * up by index in constant tables through one bounds-checked helper, ports in a switch over the
 * constants of the VGA, keyboard and DOS headers. A number without a name gives an empty view,
 * which callers test for. The views point at string literals, so they stay valid for the whole
 * run.
 */
#include "platform/trace/port_names.h"

#include <array>

#include "platform/dos/dos_kernel.h"
#include "platform/keyboard/keyboard.h"
#include "platform/vga/registers.h"

namespace pc::port_names {

namespace {

// The bound is the table's own size, so a table can grow without a change here. With the five
// sequencer names, index 4 gives "memory mode", while 5 or -1 gives an empty view.
template <std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& names, int index) {
    return index >= 0 && std::size_t(index) < N ? names[std::size_t(index)] : std::string_view{};
}

constexpr std::array<std::string_view, 5> kSequencer = {
    "reset", "clocking mode", "map mask", "character map select", "memory mode"};

// Position is the register index, 00h to 18h, so the order must not change: "offset" sits at 13h
// and "line compare" at 18h.
constexpr std::array<std::string_view, 0x19> kCrtc = {
    "horizontal total",        "horizontal display end", "start horizontal blanking", "end horizontal blanking",
    "start horizontal retrace", "end horizontal retrace", "vertical total",            "overflow",
    "preset row scan",         "maximum scan line",      "cursor start",              "cursor end",
    "start address high",      "start address low",      "cursor location high",      "cursor location low",
    "vertical retrace start",  "vertical retrace end",   "vertical display end",      "offset",
    "underline location",      "start vertical blanking", "end vertical blanking",    "mode control",
    "line compare"};

constexpr std::array<std::string_view, 9> kGraphics = {
    "set/reset", "enable set/reset", "color compare", "data rotate", "read map select",
    "mode",      "miscellaneous",    "color don't care", "bit mask"};

// Entry 0 stands for index 10h, as the indices below that are all palette registers.
constexpr std::array<std::string_view, 5> kAttribute = {
    "mode control", "overscan color", "color plane enable", "horizontal pel panning", "color select"};

}  // namespace

std::string_view sequencer(int index) { return pick(kSequencer, index); }
std::string_view crtc(int index) { return pick(kCrtc, index); }
std::string_view graphics(int index) { return pick(kGraphics, index); }

std::string_view attribute(int index) {
    if (index >= 0 && index < 0x10) return "palette";
    // Index 12h becomes entry 2, "color plane enable"; 15h becomes 5, past the end, and so empty.
    return pick(kAttribute, index - 0x10);
}

std::string_view port(std::uint16_t p) {
    namespace port = ::vga::port;
    switch (p) {
        case port::kAttrAddressData: return "attribute address/data";
        case port::kAttrDataRead: return "attribute data read";
        case port::kMiscOutputWrite: return "miscellaneous output";
        case port::kSeqIndex: return "sequencer index";
        case port::kSeqData: return "sequencer data";
        case port::kDacMask: return "dac mask";
        case port::kDacReadIndex: return "dac read index";
        case port::kDacWriteIndex: return "dac write index";
        case port::kDacData: return "dac data";
        case port::kMiscOutputRead: return "miscellaneous output read";
        case port::kGcIndex: return "graphics index";
        case port::kGcData: return "graphics data";
        case port::kCrtcIndex: return "crtc index";
        case port::kCrtcData: return "crtc data";
        case port::kInputStatus1: return "input status 1";
        case kbd::kDataPort: return "keyboard data";
        case kbd::kSystemControlPort: return "system control";
        case kbd::kStatusPort: return "keyboard status";
        case DosKernel::kHostConsolePort: return "host console";
        default: return {};
    }
}

}  // namespace pc::port_names
