#include "platform/host/audio.h"

#include <SDL2/SDL.h>

#include <vector>

namespace host {

std::unique_ptr<Audio> Audio::open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio (") + SDL_GetError() + ")";
        return nullptr;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = pc::SoundOut::kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 256;
    std::unique_ptr<Audio> a(new Audio());
    a->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (a->device_ == 0) {
        error = std::string("no audio device (") + SDL_GetError() + ")";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(a->device_, 0);
    return a;
}

Audio::~Audio() {
    if (device_) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Audio::play(pc::Ticks, const std::int16_t* frames, std::size_t count) {
    // The machine runs at most a frame ahead of the wall clock, so samples
    // arrive about when they are due; a short lead of silence after the queue
    // ran dry keeps the device from running out between two ticks.
    const std::uint32_t queued = SDL_GetQueuedAudioSize(device_) / 4;
    if (queued == 0) {
        static const std::vector<std::int16_t> lead(2 * kLeadFrames, 0);
        SDL_QueueAudio(device_, lead.data(), std::uint32_t(lead.size() * 2));
    } else if (queued > std::uint32_t(kMaxQueuedFrames)) {
        return;
    }
    SDL_QueueAudio(device_, frames, std::uint32_t(count * 4));
}

}  // namespace host
