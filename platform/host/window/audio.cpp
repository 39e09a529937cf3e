#include "platform/host/window/audio.h"

#include <SDL2/SDL.h>

#include <dlfcn.h>

#include <algorithm>
#include <vector>

namespace host {

namespace {

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA writes its own lines on stderr when it finds no card; our one line
// says it. SDL loads ALSA itself at run time, so its error handler is set
// through the same shared library, where one is installed.
void quietAlsa() {
    static void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&ignoreAlsaError);
}

}  // namespace

std::unique_ptr<Audio> Audio::open(std::string& error) {
    quietAlsa();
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
    // A device that takes its samples in large blocks needs a longer lead.
    a->leadFrames_ = std::max<int>(kLeadFrames, 2 * have.samples);
    a->lead_.assign(std::size_t(2 * a->leadFrames_), 0);
    SDL_PauseAudioDevice(a->device_, 0);
    return a;
}

int Audio::underruns() const { return underruns_; }

void Audio::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void Audio::setSilenced(bool silenced) {
    if (silenced == silenced_) return;
    silenced_ = silenced;
    if (silenced) SDL_ClearQueuedAudio(device_);
    started_ = false;  // the queue runs dry on purpose: no underrun
}

void Audio::flush() {
    SDL_ClearQueuedAudio(device_);
    started_ = false;  // emptied on purpose: no underrun
}

Audio::~Audio() {
    if (device_) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Audio::play(pc::Ticks, const std::int16_t* frames, std::size_t count) {
    if (silenced_) return;
    // The machine runs at most a frame ahead of the wall clock, so samples
    // arrive about when they are due; a short lead of silence after the queue
    // ran dry keeps the device from running out between two ticks.
    const std::uint32_t queued = SDL_GetQueuedAudioSize(device_) / 4;
    if (queued == 0) {
        if (started_) ++underruns_;
        started_ = true;
        SDL_QueueAudio(device_, lead_.data(), std::uint32_t(lead_.size() * 2));
    } else if (queued > std::uint32_t(leadFrames_ + kMaxQueuedFrames)) {
        return;
    }
    SDL_QueueAudio(device_, frames, std::uint32_t(count * 4));
}

}  // namespace host
