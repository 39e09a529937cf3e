// Sound in the window: the PC's sound output to the host's audio device through
// SDL2, in step with the emulated clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/window/window_interface.h"
#include "platform/sound/sound_out.h"

namespace host {

class Audio final : public AudioInterface {
public:
    // nullptr with a reason when there is no audio device. Only the window
    // module has it: a run reaches it through windowHost().
    static std::unique_ptr<Audio> open(std::string& error);
    ~Audio() override;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    void play(pc::Ticks start, const std::int16_t* frames, std::size_t count) override;
    int underruns() const override;
    void setPaused(bool paused) override;
    void setSilenced(bool silenced) override;
    void flush() override;

    // Latency: silence queued ahead of the first samples after the queue ran dry.
    static constexpr int kLeadFrames = pc::SoundOut::kRate * 30 / 1000;
    // More than this beyond the lead queued means the device runs slow: the
    // excess is dropped.
    static constexpr int kMaxQueuedFrames = pc::SoundOut::kRate * 80 / 1000;

private:
    Audio() = default;
    std::uint32_t device_ = 0;
    int leadFrames_ = kLeadFrames;
    std::vector<std::int16_t> lead_;
    bool started_ = false;
    bool paused_ = false;
    bool silenced_ = false;
    int underruns_ = 0;
};

}  // namespace host
