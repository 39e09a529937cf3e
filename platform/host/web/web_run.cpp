// The host in a web page: the session's run, as the native host's, with the
// page's canvas, Web Audio and input events in place of the window and the
// audio device. The page (web/site/demo.js) passes the options as arguments and
// provides Module.demoHost, which the functions below call.
//
// The program is a blocking procedure; it gives the browser its turn at frame
// ends, through Emscripten's Asyncify (emscripten_sleep). docs/web.md says why.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/outputs/frame_hash.h"
#include "platform/host/outputs/frame_log.h"
#include "platform/host/run/session.h"
#include "platform/host/seek/length.h"
#include "platform/host/seek/seek.h"
#include "platform/host/seek/start_at.h"
#include "platform/keyboard/keys.h"
#include "platform/pc.h"

// ---- The page's side. Times are in seconds of the page's clock (the sound's
// clock when sound plays).
EM_JS(double, web_clock, (), { return Module.demoHost.clock(); });
EM_JS(void, web_start_clock, (double at), { Module.demoHost.startClock(at); });
EM_JS(void, web_frame, (const std::uint8_t* rgba, int width, int height, double start, double end, double number), {
    Module.demoHost.frame(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, start, end, number);
});
EM_JS(void, web_sound, (double start, const std::int16_t* frames, int count),
      { Module.demoHost.sound(start, HEAP16.subarray(frames >> 1, (frames >> 1) + count * 2), count); });
// The next input event (see nextInput), or -1.
EM_JS(int, web_input, (), { return Module.demoHost.input(); });
EM_JS(void, web_key_name, (const char* name, int scan, int ascii),
      { Module.demoHost.keyName(UTF8ToString(name), scan, ascii); });
// A seek the page asks for (virtual seconds), or -1; asking takes it.
EM_JS(double, web_seek, (), { return Module.demoHost.seek(); });
// The show goes on from `at`: what comes from now on is of the new moment.
EM_JS(void, web_seeked, (double at), { Module.demoHost.seeked(at); });
// The show's length in virtual seconds, or -1 when the program does not end by itself.
EM_JS(void, web_length, (double seconds), { Module.demoHost.length(seconds); });
EM_JS(void, web_finish, (int status, const char* frameLog), {
    Module.demoHost.finish(status, frameLog ? UTF8ToString(frameLog) : null);
});

namespace host {

namespace {

// The machine runs this far ahead of the page's clock, so that its sound is
// there before it is due; the page shows each frame when its time comes.
constexpr double kLead = 0.1;
// Further behind than this (a hidden tab, a slow machine) the clock starts afresh.
constexpr double kResync = 0.25;
// A run without pauses still lets the page breathe this often.
constexpr double kBreath = 0.1;

double seconds(pc::Ticks t) { return double(t) / double(pc::kSecond); }
double wallNow() { return emscripten_get_now() / 1000; }

// The page's side of a run: headless, a frame log handed to the page at the
// end; else frames to the canvas at their time, the sound to Web Audio and the
// page's keys and pointer to the PC.
class WebRun final : public HostSide {
public:
    explicit WebRun(Session& session) : session_(session), o_(session.options()) {}

    bool prepare() override;
    pc::Pc& pc() override { return *pc_; }
    void start() override;
    int finish(const Ending& ending) override;
    int endEarly(int status) override {
        web_finish(status, nullptr);
        return status;
    }
    // A seek back: a fresh PC, silent until the moment.
    void restart(pc::Ticks at) override;
    // Live, a show that has ended waits for the page to seek into it again.
    std::optional<pc::Ticks> again() override;

private:
    // Only what a page can do: no files are read or written.
    bool checkOptions();
    // The PC for a run from power-on, its outputs held back until `at`.
    bool powerOn(pc::Ticks at);
    // The page's clock set so that the moment plays a lead from now; the page
    // told that the show goes on from it (once a moment).
    void announce();
    // A seek the page asks for: forward on this PC; back throws SeekBack.
    bool seekAsked();
    void attachStreams();
    // Live: the page learns the keys' codes and plays the sound.
    void attachPage();
    void onFrame(const pc::Frame& f);
    void logFrame(const pc::Frame& f);
    void present(const pc::Frame& f, pc::Ticks start);
    // Waits until the frame is at most the lead ahead of the page's clock;
    // true when a seek forward was taken meanwhile.
    bool pace(const pc::Frame& f);
    void takeInput();
    // The page's clock live; headless, the browser's own.
    double clock() const { return live_ ? web_clock() : wallNow(); }
    // A run that never waits still gives the page its turn now and then.
    void breathe(double now);

    Session& session_;
    Options& o_;
    pc::PcSettings settings_;
    std::unique_ptr<pc::Pc> pc_;
    StartAt gate_;            // the page's outputs held back until this moment
    bool announced_ = false;  // the page knows the moment the show goes on from
    pc::Ticks frameStart_ = 0;  // where the frame being drawn began
    bool live_ = false;
    std::string frameLog_;
    FrameHasher hasher_;
    std::vector<std::uint8_t> rgba_;
    double wall0_ = 0;  // the page's clock at virtual time 0
    double lastBreath_ = 0;
};

bool WebRun::prepare() {
    if (!checkOptions()) return false;
    // The program's files (the intro's pictures) are in a folder of its name.
    const Program& program = session_.program();
    if (o_.dir.empty()) {
        std::error_code ec;
        if (std::filesystem::is_directory("/" + program.name, ec)) o_.dir = "/" + program.name;
    }
    // The page has no terminal: the credit line is drawn unless --console stdout.
    settings_ = session_.settings(true);
    if (!o_.noPlayer && !program.music.empty())
        settings_.music = std::make_shared<const std::vector<std::uint8_t>>(program.music.begin(), program.music.end());
    live_ = !o_.headless;
    if (!powerOn(o_.startAt ? ticksOfSeconds(*o_.startAt) : 0)) return false;
    if (live_) {
        for (const std::string& name : pc::everyKeyName())
            if (auto k = pc::keyByName(name)) web_key_name(name.c_str(), k->scan, k->ascii);
        // The seek bar's length: the program run once, silent, to its own end.
        const std::optional<pc::Ticks> length = showLength(program, settings_);
        web_length(length ? seconds(*length) : -1);
    }
    return true;
}

bool WebRun::powerOn(pc::Ticks at) {
    pc_ = session_.assemble(settings_);
    if (!pc_) return false;
    gate_ = StartAt(at);
    announced_ = false;
    frameStart_ = 0;
    rgba_.clear();
    lastBreath_ = wallNow();
    attachStreams();
    if (live_) attachPage();
    pc_->vga.setFrameSink([this](const pc::Frame& f) { onFrame(f); });
    // Frames are drawn from close before the moment on; every frame's end is
    // where the next begins.
    pc_->vga.setFrameEndWatch([this](std::uint64_t, pc::Ticks end) {
        frameStart_ = end;
        if (gate_.live()) return;
        if (gate_.frameEnd(end)) {
            pc_->vga.setRendering(true);
            announce();
        } else if (gate_.drawFrom(end)) {
            pc_->vga.setRendering(true);
        }
    });
    pc_->vga.setRendering(gate_.live());
    session_.installEnds(*pc_, live_, "--stop-after", gate_.at());
    return true;
}

void WebRun::restart(pc::Ticks at) {
    powerOn(at);
    start();
}

std::optional<pc::Ticks> WebRun::again() {
    if (!live_) return std::nullopt;
    double target = -1;
    while ((target = web_seek()) < 0) emscripten_sleep(50);
    return ticksOfSeconds(target);
}

void WebRun::announce() {
    if (announced_ || !live_) return;
    announced_ = true;
    wall0_ = web_clock() + kLead - seconds(gate_.at());
    web_start_clock(wall0_);
    web_seeked(seconds(gate_.at()));
    lastBreath_ = web_clock();
}

bool WebRun::seekAsked() {
    const double target = web_seek();
    if (target < 0) return false;
    const pc::Ticks at = ticksOfSeconds(target);
    if (at <= pc_->machine.now()) throw SeekBack{at};
    gate_ = StartAt(at);
    announced_ = false;
    pc_->vga.setRendering(false);
    return true;
}

bool WebRun::checkOptions() {
    if (o_.music.empty() && session_.outputs().empty()) return true;
    session_.say("files are not written or read in the page; options of the page: "
                 "headless, press, no-player, no-mouse, console, stop-after, start-at (#t=)");
    return false;
}

void WebRun::attachStreams() {
    pc_->hostStdout = [this](std::string_view bytes) {
        if (gate_.live()) std::cout.write(bytes.data(), std::streamsize(bytes.size()));
    };
    pc_->dosKernel.hostStderr = [](std::string_view bytes) {
        std::cerr.write(bytes.data(), std::streamsize(bytes.size()));
    };
}

void WebRun::attachPage() {
    pc_->sound.addSink([this](pc::Ticks start, const std::int16_t* frames, std::size_t count) {
        if (!gate_.sound(start, frames, count)) return;
        announce();
        web_sound(seconds(start), frames, int(count));
    });
}

void WebRun::start() {
    if (live_ && gate_.live()) announce();
}

void WebRun::onFrame(const pc::Frame& f) {
    const pc::Ticks start = frameStart_;
    switch (gate_.use(f)) {
        case StartAt::Use::Held: return;
        case StartAt::Use::Moment:
            // The frame on screen at the moment: the page shows it at once.
            if (!live_) return;
            announce();
            rgba_.clear();
            present(f, start);
            return;
        case StartAt::Use::Out: break;
    }
    if (!live_) {
        logFrame(f);
        breathe(wallNow());
        return;
    }
    announce();
    present(f, start);
    if (pace(f)) return;
    takeInput();
    seekAsked();
}

void WebRun::logFrame(const pc::Frame& f) { frameLog_ += frameLogLine(f, hasher_(f)); }

void WebRun::present(const pc::Frame& f, pc::Ticks start) {
    if (!f.changed && !rgba_.empty()) return;
    const std::size_t pixels = std::size_t(f.width) * f.height;
    rgba_.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgba_[i * 4] = f.rgb[i * 3];
        rgba_[i * 4 + 1] = f.rgb[i * 3 + 1];
        rgba_[i * 4 + 2] = f.rgb[i * 3 + 2];
        rgba_[i * 4 + 3] = 255;
    }
    web_frame(rgba_.data(), f.width, f.height, seconds(start), seconds(f.end), double(f.number));
}

bool WebRun::pace(const pc::Frame& f) {
    const double end = seconds(f.end);
    const double now = web_clock();
    if (now - (wall0_ + end) > kResync) {
        wall0_ = now - end;
        web_start_clock(wall0_);
    }
    // The page's clock stands still while the page is paused: the wait goes
    // on, taking input and seeks, until the frame is due.
    bool waited = false;
    for (double wait; (wait = wall0_ + end - kLead - web_clock()) > 0.001;) {
        emscripten_sleep(unsigned(std::min(wait, 0.05) * 1000));
        lastBreath_ = web_clock();
        waited = true;
        takeInput();
        if (seekAsked()) return true;
    }
    if (!waited) breathe(now);
    return false;
}

void WebRun::breathe(double now) {
    if (now - lastBreath_ <= kBreath) return;
    emscripten_sleep(0);
    lastBreath_ = clock();
}

// Input events from the page, one int each: a key is 1 << 24 | make << 16 |
// ascii << 8 | scan; the pointer is 2 << 24 | x640 << 8 | y (y < 200).
void WebRun::takeInput() {
    for (int e = web_input(); e >= 0; e = web_input()) {
        const int kind = e >> 24;
        if (kind == 1) {
            pc_->keyboard.hostKey(std::uint8_t(e), (e >> 16) & 1, std::uint8_t(e >> 8));
        } else if (kind == 2) {
            pc_->mouse.hostMotion((e >> 8) & 0xFFFF, e & 0xFF);
        }
    }
}

int WebRun::finish(const Ending& ending) {
    if (!ending.byProgram) session_.say(ending.reason);
    std::cout.flush();
    int status = ending.status;
    if (!gate_.live() && !gate_.endAt(pc_->machine.now())) {
        char end[32];
        std::snprintf(end, sizeof end, "%.3f", seconds(pc_->machine.now()));
        session_.say("--start-at " + secondsText(seconds(gate_.at())) + ": the run ended at " + end +
                     " s of virtual time, before that moment");
        if (status == 0) status = kExitOutputMissing;
    }
    web_finish(status, live_ ? nullptr : frameLog_.c_str());
    return status;
}

}  // namespace

std::unique_ptr<HostSide> hostSide(Session& session) { return std::make_unique<WebRun>(session); }

}  // namespace host
