// A tracker module as the resident player's song, played by libxmp one tracker
// tick per player tick. The song position is the module's current order; the
// synchronisation mark is the non-zero parameter of effect 8 on a row of the
// module's own pattern data (libxmp drops that effect when it loads a MOD, so
// the rows are read from the file), set when that row starts to play. A module
// without such a row gets the mark when order 1 begins; any module that has
// given no mark yet gets it when the song first loops or ends.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/player/song.h"
#include "platform/sound/sound_out.h"

namespace pc {

class Machine;

class ModuleSong : public PlayerSong {
public:
    // Loads a module from bytes; nullptr with a reason when libxmp cannot read it.
    static std::unique_ptr<ModuleSong> load(std::span<const std::uint8_t> bytes, std::string& error);
    ~ModuleSong() override;

    // Where the rendered ticks go, and the machine whose clock places them. While
    // `out` has no sink (or there is none) the song is not mixed.
    void connect(Machine* machine, SoundOut* out) {
        machine_ = machine;
        out_ = out;
    }

    void rewind() override;
    Ticks tickLength() const override { return tickLength_; }
    Step tick() override;

    // The (order, row) -> mark value table read from the pattern data.
    const std::map<std::pair<int, int>, std::uint8_t>& marks() const { return marks_; }
    std::string title() const;

private:
    // How the song is rendered: for a listener (stereo at the output's rate),
    // for nobody (mono), or for nobody at libxmp's lowest rate, where the
    // length of each tick at the output's rate is worked out from its tempo.
    enum class Render { Stereo, Mono, Quiet };

    ModuleSong() = default;
    // Starts the player from the song's beginning, rendered as `render` says.
    void start(Render render);
    // Starts again as `render` and plays the ticks so far without a sound;
    // whether the last of them ended the song.
    bool replay(Render render);

    void* context_ = nullptr;  // xmp_context
    Machine* machine_ = nullptr;
    SoundOut* out_ = nullptr;
    std::map<std::pair<int, int>, std::uint8_t> marks_;
    Ticks tickLength_ = 20 * kMillisecond;
    std::int64_t framesPlayed_ = 0;
    Ticks started_ = -1;  // virtual time of the first tick since the rewind
    int lastPosition_ = -1, lastRow_ = -1;
    bool markGiven_ = false;  // since the rewind
    bool heard_ = true;  // the player's volume is up
    Render render_ = Render::Stereo;
    // Whether libxmp times this module's ticks as four-channel-style modules
    // are (10 x 250 / tempo milliseconds), so that it may be played Quiet.
    bool tempoTimed_ = false;
    std::int64_t ticks_ = 0;  // played since the rewind
    bool startDue_ = false;   // rewound: libxmp's player starts at the next tick
};

// Sync marks of a four-channel-style module's pattern data ("M.K." and kin):
// (order, row) of every row with effect 8 and a non-zero parameter.
std::map<std::pair<int, int>, std::uint8_t> readModMarks(std::span<const std::uint8_t> bytes);

}  // namespace pc
