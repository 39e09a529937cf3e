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
    // Loads a module from bytes; nullptr with a reason when libxmp cannot read
    // it. With `timeline`, the song's own (keepTimeline), libxmp reads the
    // module only once it plays it, so the bytes must then outlast the song.
    static std::unique_ptr<ModuleSong> load(std::span<const std::uint8_t> bytes, std::string& error,
                                            std::span<const std::uint8_t> timeline = {});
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

    // A tick of the song played for nobody (Quiet), as a kept timeline holds it.
    struct QuietTick {
        std::uint8_t position = 0, row = 0;
        std::uint16_t frames = 0;  // its length in sample frames at the output's rate
        bool looped = false;       // the song has looped
    };
    // The song's ticks from its start played the quiet way, as tick() plays
    // them for nobody, at most `limit`: up to the first tick that does not
    // play so (the song's end, a tick not timed by its tempo); none for a
    // module that never plays quiet. Leaves the song rewound.
    std::vector<QuietTick> quietTimeline(std::int64_t limit);
    // The same as bytes to build into a program with the module, and back.
    std::vector<std::uint8_t> encodeTimeline(const std::vector<QuietTick>& ticks) const;
    // Keeps `encoded` as the song's own timeline: while nobody may hear the song
    // its ticks come from there, not from libxmp, and libxmp is brought to
    // the tick reached only when somebody may listen or the timeline ends.
    // False (nothing kept) when the bytes are not this module's timeline made
    // by this libxmp at these rates. The bytes must outlast the song.
    bool keepTimeline(std::span<const std::uint8_t> encoded);

    // The (order, row) -> mark value table read from the pattern data.
    const std::map<std::pair<int, int>, std::uint8_t>& marks() const { return marks_; }

private:
    // How the song is rendered: for a listener (stereo at the output's rate),
    // for nobody (mono), or for nobody at libxmp's lowest rate, where the
    // length of each tick at the output's rate is worked out from its tempo.
    enum class Render { Stereo, Mono, Quiet };

    ModuleSong() = default;
    // libxmp reads the module into its context, if it has not yet.
    bool readModule(std::string& error);
    void needModule();
    // Starts the player from the song's beginning, rendered as `render` says.
    void start(Render render);
    // Starts again as `render` and plays the ticks so far without a sound;
    // whether the last of them ended the song.
    bool replay(Render render);
    // What every tick ends with: its length, its step and mark.
    Step finishTick(int position, int row, bool looped, bool ended, std::int64_t frames);
    // The identity of the module a kept timeline belongs to.
    std::uint64_t moduleStamp() const { return moduleStamp_; }

    std::span<const std::uint8_t> bytes_;  // the module
    void* context_ = nullptr;  // xmp_context, once libxmp has read the module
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
    // The song's own timeline (keepTimeline): its ticks' bytes, read where
    // they lie, one tick at a time.
    std::span<const std::uint8_t> kept_;
    std::int64_t keptTicks_ = 0;
    bool onKept_ = false;  // since the rewind the ticks come from kept_
    std::uint64_t moduleStamp_ = 0;
};

// Sync marks of a four-channel-style module's pattern data ("M.K." and kin):
// (order, row) of every row with effect 8 and a non-zero parameter.
std::map<std::pair<int, int>, std::uint8_t> readModMarks(std::span<const std::uint8_t> bytes);

}  // namespace pc
