// Names of the ports the programs reach (the card's, the keyboard
// controller's, the host console) and of the card's registers behind its index
// ports, as the hardware manuals give them: for the trace and the card overlay.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc::port_names {

// Empty for an index that names no register.
std::string_view sequencer(int index);
std::string_view crtc(int index);
std::string_view graphics(int index);
// Indices 00h-0Fh are the palette registers ("palette").
std::string_view attribute(int index);
// Any port the programs reach, by name (VGA, keyboard, host console), or empty.
std::string_view port(std::uint16_t port);

}  // namespace pc::port_names
