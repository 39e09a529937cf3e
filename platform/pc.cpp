#include "platform/pc.h"

#include "platform/player/module_song.h"

namespace pc {

namespace {
// Where every interrupt vector points until a service takes it: an IRET stub.
constexpr FarPtr kDefaultHandler = rom::kIret;

DosKernel::Config dosConfig(const PcSettings& s) {
    DosKernel::Config c;
    if (!s.dir.empty()) c.dir = s.dir;
    c.memoryParagraphs = s.memoryBytes ? s.memoryBytes / 16 : std::uint32_t(s.memoryKB) * 64;
    c.stdoutIsConsole = s.stdoutIsTerminal;
    return c;
}

}  // namespace

Pc::Pc(const PcSettings& settings)
    : vga(machine),
      videoBios(machine, vga),
      dosKernel(machine, dosConfig(settings), hostStdout),
      keyboard(machine),
      mouse(machine),
      player(machine),
      settings_(settings) {
    machine.setCost(settings.cost);
    const std::uint8_t iret = 0xCF;
    machine.loadRom(kDefaultHandler.linear(), &iret, 1);
    for (int n = 0; n < 256; ++n)
        if (machine.vector(std::uint8_t(n)).isNull()) machine.setVector(std::uint8_t(n), kDefaultHandler);
    // The program's stack: the top of its segment, below the program's memory.
    machine.setStack(segment::kStack, 0xFFFE);
    videoBios.powerOn();
    keyboard.powerOn();
    for (const KeyPress& p : settings.presses) keyboard.schedule(p);
    if (settings.mouse) mouse.install();
    if (settings.player) {
        if (settings.music) {
            // A timeline that is not this song's is left unused: libxmp plays every tick.
            if (auto song = ModuleSong::load(*settings.music, musicError, settings.music.timeline())) {
                song->connect(&machine, &sound);
                player.setSong(std::move(song));
            }
        }
        player.install();
    }
}

}  // namespace pc
