/*
 * Turns VGA register indexes and I/O port numbers into short English names. The register lookups
 * go through one bounds-checked helper over constant tables, while ports are matched by whole
 * number in a switch. A number without a name gives an empty view, which callers can test for. The
 * views refer to string literals, so they stay valid for the whole run and nobody frees them.
 */
#include "platform/trace/vga_names.h"

#include <array>

namespace pc::vga_names {

namespace {

// N is deduced from the table, so the bound follows its length.
template <std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& names, int index) {
    // With the five sequencer names, index 4 gives "memory mode"; 5 and -1 give the empty view.
    return index >= 0 && std::size_t(index) < N ? names[std::size_t(index)] : std::string_view{};
}

constexpr std::array<std::string_view, 5> kSequencer = {
    "reset", "clocking mode", "map mask", "character map select", "memory mode"};

// Position is the register index, so order matters: entry 0x0C is "start address high" and 0x18,
// the last, is "line compare".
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

constexpr std::array<std::string_view, 5> kAttribute = {
    "mode control", "overscan color", "color plane enable", "horizontal pel panning", "color select"};

}  // namespace

std::string_view sequencer(int index) { return pick(kSequencer, index); }
std::string_view crtc(int index) { return pick(kCrtc, index); }
std::string_view graphics(int index) { return pick(kGraphics, index); }

std::string_view attribute(int index) {
    if (index >= 0 && index < 0x10) return "palette";
    // The table starts at register 0x10: index 0x13 becomes 3, "horizontal pel panning". A
    // negative index stays negative and is refused by pick.
    return pick(kAttribute, index - 0x10);
}

std::string_view port(std::uint16_t p) {
    switch (p) {
        case 0x3C0: return "attribute address/data";
        case 0x3C1: return "attribute data read";
        case 0x3C2: return "miscellaneous output";
        case 0x3C4: return "sequencer index";
        case 0x3C5: return "sequencer data";
        case 0x3C6: return "dac mask";
        case 0x3C7: return "dac read index";
        case 0x3C8: return "dac write index";
        case 0x3C9: return "dac data";
        case 0x3CC: return "miscellaneous output read";
        case 0x3CE: return "graphics index";
        case 0x3CF: return "graphics data";
        case 0x3D4: return "crtc index";
        case 0x3D5: return "crtc data";
        case 0x3DA: return "input status 1";
        case 0x60: return "keyboard data";
        case 0x61: return "system control";
        case 0x64: return "keyboard status";
        case 0xE9: return "host console";
        // Only the CRTC pair at 3D4h is listed, so 3B4h ends here unnamed.
        default: return {};
    }
}

}  // namespace pc::vga_names
