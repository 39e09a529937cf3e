// The real-time front-end: an SDL2 window that shows each emulated frame when
// it is due and keeps the machine's clock within a frame of wall-clock time.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/host/view/scaler.h"
#include "platform/host/view/view.h"
#include "platform/host/window/window_interface.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace host {

enum class WindowAction;

// How much faster than real time the show runs while the fast key is held.
constexpr int kFastFactor = 4;

class Window final : public WindowInterface {
public:
    // Opens the window; nullptr with a reason when there is no display. Only
    // the window module has it: a run reaches it through windowHost().
    static std::unique_ptr<Window> open(const WindowOptions& options, std::string& error);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void frame(const pc::Frame& f) override;
    void startClock(pc::Ticks at) override;
    void attachAudio(AudioInterface* audio) override;

    void setRecording(bool on) override;
    void setLength(pc::Ticks length) override;

    // The title for a frame of w x h at hz in the window's state.
    std::string titleFor(int w, int h, double hz) const;

private:
    Window() = default;
    bool prepare(const pc::Frame& f);
    bool prepareSurface(const pc::Frame& f);
    bool prepareTexture(const pc::Frame& f);
    void show();
    void pumpEvents(const pc::Frame& f);
    void saveScreenshot(const pc::Frame& f);
    void toggleFullscreen();
    void act(WindowAction action, bool down, const pc::Frame& f);
    void holdWhilePaused(const pc::Frame& f);
    void adoptMode(const pc::Frame& f);
    void rebaseClock(pc::Ticks virtualNow);
    void soundFollows();

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;  // only with vsync; else the window's surface
    SDL_Texture* texture_ = nullptr;    // the scaled frame, the area's size
    int textureW_ = 0, textureH_ = 0;
    Scaler scaler_;
    Scaler::Span dirty_;  // output rows drawn for the frame to show
    Rect area_;
    bool needFullRedraw_ = true;  // bars and all: after a resize or an expose
    // Wall time of the frame ending at virtual time t: wall0_ + (t - virt0_) / speed.
    std::chrono::steady_clock::time_point wall0_;
    pc::Ticks virt0_ = 0;
    std::chrono::steady_clock::time_point start_;  // the present log's origin
    std::chrono::steady_clock::time_point lastShown_;
    bool paused_ = false, step_ = false, fast_ = false, muted_ = false, recording_ = false;
    bool noSound_ = false;  // no audio device: the title says so instead of "muted"
    AudioInterface* audio_ = nullptr;
    std::map<int, WindowAction> heldKeys_;  // window keys down: their release stays here too
    int modeW_ = 0, modeH_ = 0;
    struct TitleKey {
        int w = 0, h = 0;
        double hz = -1;
        bool recording = false, paused = false, fast = false, muted = false, noSound = false;
        bool operator==(const TitleKey&) const = default;
    };
    TitleKey titleKey_;  // what the title was made from
    std::string title_;
    FILE* presentLog_ = nullptr;
    std::uint64_t shotCounter_ = 0;
    std::uint64_t lastDrawn_ = UINT64_MAX;
    bool overlay_ = false;
    // The timeline: shown while paused and for a while after a seek key.
    pc::Ticks length_ = -1;
    std::chrono::steady_clock::time_point timelineUntil_;
    bool timelineShown_ = false;  // in the pixels on screen
    bool timelineWanted() const;
};

}  // namespace host
