#include "platform/host/window/window.h"

#include <SDL2/SDL.h>

#include <cinttypes>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/host/view/png.h"
#include "platform/host/view/view_image.h"
#include "platform/host/window/audio.h"
#include "platform/host/window/icon.h"
#include "platform/host/window/keymap.h"
#include "platform/host/window/overlay.h"
#include "platform/host/window/timeline.h"
#include "platform/host/window/window_keys.h"
#include "platform/machine.h"

namespace host {

namespace {

// A frame more than this late moves the wall clock's origin instead of being
// caught up at full speed (after a stall of the host: a dragged window, a
// suspended process).
constexpr std::chrono::milliseconds kResyncAfter{250};

std::chrono::nanoseconds toWall(pc::Ticks t) { return std::chrono::nanoseconds(t / pc::kNanosecond); }

// How long the timeline stays after a seek key.
constexpr std::chrono::milliseconds kTimelineFor{2500};

// While fast, frames closer together than this are run but not shown.
constexpr std::chrono::milliseconds kFastShowEvery{16};

void setIcon(SDL_Window* window) {
    constexpr int kSize = 64;
    std::vector<std::uint8_t> pixels = drawIcon(kSize);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kSize, kSize, 32, kSize * 4,
                                                           SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

}  // namespace

std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string& error) {
    // The window's surface is written by our own scaler; no GPU path behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Without a Wayland display, X11 only: SDL's try of Wayland would only
    // complain about the environment.
    const char* x11 = std::getenv("DISPLAY");
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("WAYLAND_DISPLAY") && x11 && *x11)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (x11 && *x11 && !std::getenv("WAYLAND_DISPLAY"))
            error = std::string("cannot reach the display '") + x11 + "' (DISPLAY)";
        else
            error = std::string("no display (") + SDL_GetError() + ")";
        return nullptr;
    }
    // SDL falls back to drivers that show nothing; unless asked for by name
    // (SDL_VIDEODRIVER), they mean there is no display.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!std::getenv("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = "no display";
        return nullptr;
    }
    std::unique_ptr<Window> w(new Window());
    w->options_ = options;
    // The first size fits the desktop less its panels.
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
    const Rect size = firstWindow(options.scale, {usable.x, usable.y, usable.w, usable.h});
    const int x = usable.w > 0 ? size.x : int(SDL_WINDOWPOS_CENTERED);
    const int y = usable.w > 0 ? size.y : int(SDL_WINDOWPOS_CENTERED);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->window_ = SDL_CreateWindow(options.title.c_str(), x, y, size.w, size.h, flags);
    if (!w->window_) {
        error = std::string("cannot open a window (") + SDL_GetError() + ")";
        return nullptr;
    }
    if (options.vsync) {
        w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_PRESENTVSYNC);
        if (!w->renderer_) {
            error = std::string("cannot draw in the window with vsync (") + SDL_GetError() + ")";
            return nullptr;
        }
    }
    w->presentLog_ = options.presentLog;
    w->muted_ = options.muted;
    setIcon(w->window_);
    SDL_ShowCursor(SDL_DISABLE);  // over the window only: the PC draws its own pointer
    w->startClock(0);
    return w;
}

Window::~Window() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::startClock(pc::Ticks at) {
    wall0_ = std::chrono::steady_clock::now();
    virt0_ = at;
    if (at == 0) start_ = wall0_;  // the present log counts from here
}

void Window::rebaseClock(pc::Ticks virtualNow) {
    wall0_ = std::chrono::steady_clock::now();
    virt0_ = virtualNow;
}

void Window::attachAudio(AudioInterface* audio) {
    audio_ = audio;
    noSound_ = !audio_;  // no sound device: nothing to switch on
    if (noSound_) muted_ = true;
    soundFollows();
}

void Window::soundFollows() {
    if (!audio_) return;
    audio_->setSilenced(muted_ || fast_);
    audio_->setPaused(paused_);
}

void Window::setRecording(bool on) { recording_ = on; }  // the title follows at the next frame

void Window::setLength(pc::Ticks length) { length_ = length; }

bool Window::timelineWanted() const { return paused_ || std::chrono::steady_clock::now() < timelineUntil_; }

std::string Window::titleFor(int w, int h, double hz) const {
    // ASCII only: under a C locale X11 drops a title it cannot convert.
    char mode[64];
    std::snprintf(mode, sizeof mode, "%dx%d, %.2f Hz", w, h, hz);
    std::string title = options_.title + " - " + mode;
    std::string state;
    for (auto [on, name] :
         {std::pair{recording_, "recording"}, {paused_, "paused"}, {fast_, "fast"}, {noSound_, "no sound"},
          {muted_ && !noSound_, "muted"}})
        if (on) state += (state.empty() ? "" : ", ") + std::string(name);
    if (!state.empty()) title += " - " + state;
    return title;
}

// The window follows the mode: never smaller than its native size, and the
// title names it.
void Window::adoptMode(const pc::Frame& f) {
    if (f.width != modeW_ || f.height != modeH_) {
        modeW_ = f.width;
        modeH_ = f.height;
        SDL_SetWindowMinimumSize(window_, f.width, f.height);
    }
    // Made again only when something it shows changed.
    const TitleKey key{f.width, f.height, f.hz, recording_, paused_, fast_, muted_, noSound_};
    if (key == titleKey_) return;
    titleKey_ = key;
    std::string title = titleFor(f.width, f.height, f.hz);
    if (title != title_) {
        title_ = std::move(title);
        SDL_SetWindowTitle(window_, title_.c_str());
    }
}

void Window::frame(const pc::Frame& f) {
    pumpEvents(f);
    adoptMode(f);
    const int speed = fast_ ? kFastFactor : 1;
    auto due = wall0_ + toWall(f.end - virt0_) / speed;
    auto now = std::chrono::steady_clock::now();
    if (now - due > kResyncAfter) {
        wall0_ += now - due;
        now = due = wall0_ + toWall(f.end - virt0_) / speed;
    }
    if (fast_ && !paused_ && now - lastShown_ < kFastShowEvery) {
        if (now < due) std::this_thread::sleep_until(due);
        return;
    }
    // With vsync a present waits for the host's refresh; a frame that is already
    // a frame late is skipped, so the newest frame is shown at each refresh.
    const double period = f.hz > 0 ? 1.0 / f.hz : 0.0;
    if (options_.vsync && !paused_ && std::chrono::duration<double>(now - due).count() > period) return;
    // The picture is made ready first and shown when it is due.
    const bool drawn = prepare(f);
    if (std::chrono::steady_clock::now() < due) std::this_thread::sleep_until(due);
    if (drawn) show();
    lastShown_ = std::chrono::steady_clock::now();
    if (presentLog_) {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(lastShown_ - start_);
        std::fprintf(presentLog_, "%" PRIu64 " %lld\n", f.number, static_cast<long long>(us.count()));
    }
    if (paused_) holdWhilePaused(f);
}

// Paused, the machine waits here at the end of the frame on screen: the
// virtual clock stands still. A step lets it run to the end of the next frame.
void Window::holdWhilePaused(const pc::Frame& f) {
    if (presentLog_) std::fflush(presentLog_);
    soundFollows();
    while (paused_ && !step_ && !(options_.stopRequest && *options_.stopRequest)) {
        SDL_WaitEventTimeout(nullptr, 50);
        pumpEvents(f);
        adoptMode(f);
        if (needFullRedraw_ && prepare(f)) show();
    }
    step_ = false;
    soundFollows();
    rebaseClock(f.end);
}

void Window::act(WindowAction action, bool down, const pc::Frame& f) {
    switch (action) {
        case WindowAction::Pause:
            if (down) paused_ = !paused_;
            break;
        case WindowAction::Step:
            if (down && paused_) step_ = true;
            break;
        case WindowAction::Fast:
            if (fast_ == down) break;
            fast_ = down;
            rebaseClock(f.end);
            break;
        case WindowAction::Mute:
            if (down && audio_) muted_ = !muted_;
            break;
        case WindowAction::Fullscreen:
            if (down) toggleFullscreen();
            break;
        case WindowAction::Screenshot:
            if (down) saveScreenshot(f);
            break;
        case WindowAction::Record:
            if (down && onRecordKey) onRecordKey();
            break;
        case WindowAction::Overlay:
            if (down) {
                overlay_ = !overlay_;
                needFullRedraw_ = true;
            }
            break;
        case WindowAction::SeekBack:
        case WindowAction::SeekForward:
        case WindowAction::FrameBack:
        case WindowAction::Restart:
            if (!down || !onSeek) break;
            timelineUntil_ = std::chrono::steady_clock::now() + kTimelineFor;
            if (action == WindowAction::FrameBack) paused_ = true;
            soundFollows();
            onSeek(action == WindowAction::SeekBack      ? SeekKind::Back
                   : action == WindowAction::SeekForward ? SeekKind::Forward
                   : action == WindowAction::FrameBack   ? SeekKind::FrameBack
                                                         : SeekKind::Restart);
            // Paused, the machine runs on to the new moment, where it waits again.
            if (paused_) step_ = true;
            break;
    }
    soundFollows();
}

// A frame equal to the one on screen needs no drawing: showing it again would
// change no pixel of the window.
bool Window::prepare(const pc::Frame& f) {
    // Changes are relative to the frame before: after a frame not drawn, all of it.
    if (lastDrawn_ + 1 != f.number) needFullRedraw_ = true;
    lastDrawn_ = f.number;
    if (overlay_) needFullRedraw_ = true;  // it changes every frame, over every row it covers
    // The timeline too, and once more when it goes away.
    const bool timeline = timelineWanted();
    if (timeline || timelineShown_) needFullRedraw_ = true;
    timelineShown_ = timeline;
    if (!f.changed && !needFullRedraw_) return false;
    return renderer_ ? prepareTexture(f) : prepareSurface(f);
}

bool Window::prepareSurface(const pc::Frame& f) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return false;
    if (surface->format->BytesPerPixel != 4) {
        // Not a 32-bit window: draw through a renderer instead.
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        return renderer_ && prepareTexture(f);
    }
    const Rect area = letterbox(surface->w, surface->h);
    if (needFullRedraw_ || !(area == area_)) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        area_ = area;
        needFullRedraw_ = true;
    }
    if (area_.w <= 0 || area_.h <= 0) return false;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels) + std::size_t(area_.y) * surface->pitch + area_.x * 4;
    // Only the rows made from changed frame rows, unless the whole window is new.
    dirty_ = scaler_.scale(f.rgb, f.width, f.height, reinterpret_cast<std::uint32_t*>(pixels), surface->pitch,
                           area_.w, area_.h, needFullRedraw_ ? nullptr : f.rowsChanged);
    if (overlay_ && readCard) drawOverlay(readCard(), reinterpret_cast<std::uint32_t*>(pixels), surface->pitch, area_.w, area_.h);
    if (timelineShown_) drawTimeline(f.end, length_, reinterpret_cast<std::uint32_t*>(pixels), surface->pitch, area_.w, area_.h);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return needFullRedraw_ || dirty_.end > dirty_.first;
}

bool Window::prepareTexture(const pc::Frame& f) {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    area_ = letterbox(ow, oh);
    if (area_.w <= 0 || area_.h <= 0) return false;
    if (!texture_ || textureW_ != area_.w || textureH_ != area_.h) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, area_.w, area_.h);
        textureW_ = area_.w;
        textureH_ = area_.h;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return false;
    scaler_.scale(f.rgb, f.width, f.height, static_cast<std::uint32_t*>(pixels), pitch, area_.w, area_.h);
    if (overlay_ && readCard) drawOverlay(readCard(), static_cast<std::uint32_t*>(pixels), pitch, area_.w, area_.h);
    if (timelineShown_) drawTimeline(f.end, length_, static_cast<std::uint32_t*>(pixels), pitch, area_.w, area_.h);
    SDL_UnlockTexture(texture_);
    return true;
}

void Window::show() {
    if (renderer_) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_Rect dst{area_.x, area_.y, area_.w, area_.h};
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        SDL_RenderPresent(renderer_);
    } else if (needFullRedraw_) {
        SDL_UpdateWindowSurface(window_);
    } else {
        SDL_Rect r{area_.x, area_.y + dirty_.first, area_.w, dirty_.end - dirty_.first};
        SDL_UpdateWindowSurfaceRects(window_, &r, 1);
    }
    needFullRedraw_ = false;
}

void Window::toggleFullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Window::saveScreenshot(const pc::Frame& f) {
    if (!options_.shotsRefused.empty()) {
        std::fprintf(stderr, "%s: %s\n", options_.screenshotPrefix.c_str(), options_.shotsRefused.c_str());
        return;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(options_.screenshotDir, ec);
    fs::path path;
    do {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%04" PRIu64 ".png", options_.screenshotPrefix.c_str(), ++shotCounter_);
        path = fs::path(options_.screenshotDir) / name;
    } while (fs::exists(path, ec));
    // The picture as seen: 4:3 at the window's picture size (or the one asked
    // for), scaled as the window scales, without the card overlay.
    const int w = options_.shotWidth > 0 ? options_.shotWidth : area_.w;
    const int h = options_.shotHeight > 0 ? options_.shotHeight : area_.h;
    std::string error;
    if (w <= 0 || h <= 0) {
        std::fprintf(stderr, "%s: no screenshot: the window shows no picture\n", options_.screenshotPrefix.c_str());
    } else if (writeViewPng(path.string(), f.rgb, f.width, f.height, w, h, error)) {
        std::fprintf(stderr, "%s: screenshot %s (frame %" PRIu64 ", %dx%d)\n", options_.screenshotPrefix.c_str(),
                     path.string().c_str(), f.number, w, h);
    } else {
        std::fprintf(stderr, "%s: %s\n", options_.screenshotPrefix.c_str(), error.c_str());
    }
}

void Window::pumpEvents(const pc::Frame& f) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                throw pc::PowerOff{"the window was closed", kExitWindowClosed};
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const bool down = e.type == SDL_KEYDOWN;
                const SDL_Scancode sc = e.key.keysym.scancode;
                const Uint16 mod = e.key.keysym.mod;
                // A window key is the window's from its press to its release,
                // whatever the modifiers do in between.
                if (auto held = heldKeys_.find(sc); held != heldKeys_.end()) {
                    if (!down) {
                        const WindowAction action = held->second;
                        heldKeys_.erase(held);
                        act(action, false, f);
                    }
                    break;
                }
                if (down) {
                    if (const WindowKey* k = findWindowKey(sc, mod)) {
                        heldKeys_[sc] = k->action;
                        if (!e.key.repeat) act(k->action, true, f);
                        break;
                    }
                }
                if (auto key = pcKey(sc, mod & KMOD_SHIFT); key && onKey) onKey(key->scan, down, key->ascii);
                break;
            }
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    needFullRedraw_ = true;
                // Keys released elsewhere send no release here: a held fast key ends.
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && fast_) {
                    heldKeys_.clear();
                    act(WindowAction::Fast, false, f);
                }
                break;
            case SDL_MOUSEMOTION: {
                if (!onPointer) break;
                // Window points to drawing pixels (they differ on high-density displays).
                int ww = 1, wh = 1, pw = 1, ph = 1;
                SDL_GetWindowSize(window_, &ww, &wh);
                if (renderer_) {
                    SDL_GetRendererOutputSize(renderer_, &pw, &ph);
                } else if (SDL_Surface* s = SDL_GetWindowSurface(window_)) {
                    pw = s->w;
                    ph = s->h;
                }
                const Point p = toFrame(e.motion.x * pw / std::max(1, ww), e.motion.y * ph / std::max(1, wh), area_,
                                        640, 200);
                onPointer(int(p.x), int(p.y));
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace host
