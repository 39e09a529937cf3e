// The host in a web page: the session's run, as the native host's, with the
// page's canvas, Web Audio and input events in place of the window and the
// audio device. The page (web/site/demo.js) passes the options as arguments and
// provides Module.demoHost, which the functions below call.
//
// The program is a blocking procedure; it gives the browser its turn at frame
// ends, through Emscripten's Asyncify (emscripten_sleep). docs/web.md says why.
#include <emscripten.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/outputs/frame_hash.h"
#include "platform/host/outputs/frame_log.h"
#include "platform/host/run/session.h"
#include "platform/keyboard/keys.h"
#include "platform/pc.h"

// ---- The page's side. Times are in seconds of the page's clock (the sound's
// clock when sound plays).
EM_JS(double, web_clock, (), { return Module.demoHost.clock(); });
EM_JS(void, web_start_clock, (double at), { Module.demoHost.startClock(at); });
EM_JS(void, web_frame, (const std::uint8_t* rgba, int width, int height, double end, double number), {
    Module.demoHost.frame(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, end, number);
});
EM_JS(void, web_sound, (double start, const std::int16_t* frames, int count),
      { Module.demoHost.sound(start, HEAP16.subarray(frames >> 1, (frames >> 1) + count * 2), count); });
// The next input event (see nextInput), or -1.
EM_JS(int, web_input, (), { return Module.demoHost.input(); });
EM_JS(void, web_key_name, (const char* name, int scan, int ascii),
      { Module.demoHost.keyName(UTF8ToString(name), scan, ascii); });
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

private:
    // Only what a page can do: no files are read or written.
    bool checkOptions();
    void attachStreams();
    // Live: the page learns the keys' codes and plays the sound.
    void attachPage();
    void onFrame(const pc::Frame& f);
    void logFrame(const pc::Frame& f);
    void present(const pc::Frame& f);
    // Waits until the frame is at most the lead ahead of the page's clock.
    void pace(const pc::Frame& f);
    void takeInput();
    // The page's clock live; headless, the browser's own.
    double clock() const { return live_ ? web_clock() : wallNow(); }
    // A run that never waits still gives the page its turn now and then.
    void breathe(double now);

    Session& session_;
    Options& o_;
    std::unique_ptr<pc::Pc> pc_;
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
    pc::PcSettings settings = session_.settings(true);
    if (!o_.noPlayer && !program.music.empty())
        settings.music = std::make_shared<const std::vector<std::uint8_t>>(program.music.begin(), program.music.end());
    pc_ = session_.assemble(settings);
    if (!pc_) return false;
    live_ = !o_.headless;
    lastBreath_ = wallNow();
    attachStreams();
    if (live_) attachPage();
    pc_->vga.setFrameSink([this](const pc::Frame& f) { onFrame(f); });
    pc_->vga.setRendering(true);
    session_.installEnds(*pc_, live_);
    return true;
}

bool WebRun::checkOptions() {
    if (o_.music.empty() && session_.outputs().empty()) return true;
    session_.say("files are not written or read in the page; options of the page: "
                 "headless, press, no-player, no-mouse, console, stop-after");
    return false;
}

void WebRun::attachStreams() {
    pc_->hostStdout = [](std::string_view bytes) { std::cout.write(bytes.data(), std::streamsize(bytes.size())); };
    pc_->dosKernel.hostStderr = [](std::string_view bytes) {
        std::cerr.write(bytes.data(), std::streamsize(bytes.size()));
    };
}

void WebRun::attachPage() {
    for (const std::string& name : pc::everyKeyName())
        if (auto k = pc::keyByName(name)) web_key_name(name.c_str(), k->scan, k->ascii);
    pc_->sound.addSink([](pc::Ticks start, const std::int16_t* frames, std::size_t count) {
        web_sound(seconds(start), frames, int(count));
    });
}

void WebRun::start() {
    if (!live_) return;
    wall0_ = web_clock() + kLead;
    web_start_clock(wall0_);
    lastBreath_ = web_clock();
}

void WebRun::onFrame(const pc::Frame& f) {
    if (!live_) {
        logFrame(f);
        breathe(wallNow());
        return;
    }
    present(f);
    pace(f);
    takeInput();
}

void WebRun::logFrame(const pc::Frame& f) { frameLog_ += frameLogLine(f, hasher_(f.rgb, f.width, f.height, f.changed)); }

void WebRun::present(const pc::Frame& f) {
    if (!f.changed && !rgba_.empty()) return;
    const std::size_t pixels = std::size_t(f.width) * f.height;
    rgba_.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgba_[i * 4] = f.rgb[i * 3];
        rgba_[i * 4 + 1] = f.rgb[i * 3 + 1];
        rgba_[i * 4 + 2] = f.rgb[i * 3 + 2];
        rgba_[i * 4 + 3] = 255;
    }
    web_frame(rgba_.data(), f.width, f.height, seconds(f.end), double(f.number));
}

void WebRun::pace(const pc::Frame& f) {
    const double end = seconds(f.end);
    const double now = web_clock();
    if (now - (wall0_ + end) > kResync) {
        wall0_ = now - end;
        web_start_clock(wall0_);
    }
    const double wait = wall0_ + end - kLead - now;
    if (wait > 0.001) {
        emscripten_sleep(unsigned(wait * 1000));
        lastBreath_ = web_clock();
    } else {
        breathe(now);
    }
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
    web_finish(ending.status, live_ ? nullptr : frameLog_.c_str());
    return ending.status;
}

}  // namespace

std::unique_ptr<HostSide> hostSide(Session& session) { return std::make_unique<WebRun>(session); }

}  // namespace host
