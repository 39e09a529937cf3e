// The card's registers and colours at one moment, as the overlay (F3) shows
// them: the run reads them from its card and hands them to the window.
#pragma once

#include <array>
#include <cstdint>

#include "platform/types.h"
#include "platform/vga/registers.h"
#include "platform/vga/timing.h"

namespace pc {
class Vga;
}

namespace host {

struct CardView {
    std::array<std::array<std::uint8_t, 3>, 256> dac{};
    std::uint8_t dacMask = 0xFF;
    std::uint8_t misc = 0;
    std::array<std::uint8_t, 5> seq{};
    std::array<std::uint8_t, ::vga::crtc::kCount> crtc{};
    std::array<std::uint8_t, 9> gc{};
    std::array<std::uint8_t, ::vga::ac::kCount> ac{};
    pc::VgaTiming timing;
    std::uint64_t frame = 0;
    pc::Ticks now = 0;
};

CardView cardView(const pc::Vga& vga, pc::Ticks now);

}  // namespace host
