// The host in a web page: the same run as the native hosts, with the page's
// canvas, Web Audio and input events in place of the window and the audio
// device. The page (web/site/demo.js) passes the options as arguments and
// provides Module.demoHost, which the functions below call.
//
// The program is a blocking procedure; it gives the browser its turn at frame
// ends, through Emscripten's Asyncify (emscripten_sleep). docs/web.md says why.
#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/outputs/frame_hash.h"
#include "platform/host/outputs/frame_log.h"
#include "platform/host/options/options.h"
#include "platform/host/run/run.h"
#include "platform/keyboard/keys.h"
#include "platform/pc.h"
#include "platform/version.h"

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

// Input events from the page, one int each: a key is 1 << 24 | make << 16 |
// ascii << 8 | scan; the pointer is 2 << 24 | x640 << 8 | y (y < 200).
void takeInput(pc::Pc& pcRef) {
    for (int e = web_input(); e >= 0; e = web_input()) {
        const int kind = e >> 24;
        if (kind == 1) {
            pcRef.keyboard.hostKey(std::uint8_t(e), (e >> 16) & 1, std::uint8_t(e >> 8));
        } else if (kind == 2) {
            pcRef.mouse.hostMotion((e >> 8) & 0xFFFF, e & 0xFF);
        }
    }
}

// The page learns the PC's key codes from the table the options use.
void tellKeyNames() {
    std::vector<std::string> names{"esc", "enter", "space", "tab", "backspace", "up", "down", "left", "right"};
    for (char c = 'a'; c <= 'z'; ++c) names.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
    for (int n = 1; n <= 12; ++n) names.push_back("f" + std::to_string(n));
    for (const auto& n : names)
        if (auto k = pc::keyByName(n)) web_key_name(n.c_str(), k->scan, k->ascii);
}

pc::PcSettings settingsFrom(const Options& o) {
    pc::PcSettings s;
    s.dir = o.dir;
    if (o.memoryKB) s.memoryKB = *o.memoryKB;
    s.mouse = !o.noMouse;
    s.player = !o.noPlayer;
    for (const Press& p : o.presses) {
        if (auto key = pc::keyByName(p.key)) {
            s.presses.push_back(pc::KeyPress{key->scan, key->ascii, pc::Ticks(p.at * double(pc::kSecond)),
                                             pc::Ticks(p.hold * double(pc::kSecond))});
        }
    }
    // The page has no terminal: the credit line is drawn unless --console stdout.
    s.stdoutIsTerminal = o.consoleScreen.value_or(true);
    return s;
}

double seconds(pc::Ticks t) { return double(t) / double(pc::kSecond); }

// The machine runs this far ahead of the page's clock, so that its sound is
// there before it is due; the page shows each frame when its time comes.
constexpr double kLead = 0.1;
// Further behind than this (a hidden tab, a slow machine) the clock starts afresh.
constexpr double kResync = 0.25;
// A run without pauses still lets the page breathe this often.
constexpr double kBreath = 0.1;

}  // namespace

int run(int argc, const char* const* argv, const Program& program) {
    Options o;
    std::string error;
    if (!parseOptions(argc, argv, o, error)) {
        std::cerr << program.name << ": " << error << "\n";
        web_finish(kExitBadOption, nullptr);
        return kExitBadOption;
    }
    if (!o.music.empty() || !o.wav.empty() || !o.screenshots.empty() || !o.contactSheet.empty() ||
        !o.presentLog.empty() || !o.trace.empty()) {
        std::cerr << program.name << ": files are not written or read in the page; options of the page: "
                     "headless, press, no-player, no-mouse, console, stop-after\n";
        web_finish(kExitBadOption, nullptr);
        return kExitBadOption;
    }
    // The program's files (the intro's pictures) are in a folder of its name.
    if (o.dir.empty()) {
        std::error_code ec;
        if (std::filesystem::is_directory("/" + program.name, ec)) o.dir = "/" + program.name;
    }

    pc::PcSettings settings = settingsFrom(o);
    if (!o.noPlayer && !program.music.empty())
        settings.music = std::make_shared<const std::vector<std::uint8_t>>(program.music.begin(), program.music.end());
    auto machine = std::make_unique<pc::Pc>(settings);
    pc::Pc& pcRef = *machine;
    pcRef.hostStdout = [](std::string_view bytes) { std::cout.write(bytes.data(), std::streamsize(bytes.size())); };
    pcRef.dosKernel.hostStderr = [](std::string_view bytes) {
        std::cerr.write(bytes.data(), std::streamsize(bytes.size()));
    };
    if (!pcRef.musicError.empty()) std::cerr << program.name << ": the song does not load: " << pcRef.musicError << "\n";

    const bool live = !o.headless;
    std::string frameLog;
    FrameHasher hasher;
    std::vector<std::uint8_t> rgba;
    double wall0 = 0;  // the page's clock at virtual time 0
    double lastBreath = emscripten_get_now() / 1000;

    if (live) {
        tellKeyNames();
        pcRef.sound.addSink([](pc::Ticks start, const std::int16_t* frames, std::size_t count) {
            web_sound(seconds(start), frames, int(count));
        });
        pcRef.keyboard.setLiveInput(true);
    }
    if (o.stopAfter) pcRef.keyboard.setLiveInput(true);

    pcRef.vga.setFrameSink([&](const pc::Frame& f) {
        if (o.headless) {
            frameLog += frameLogLine(f, hasher(f.rgb, f.width, f.height, f.changed));
            const double now = emscripten_get_now() / 1000;
            if (now - lastBreath > kBreath) {
                emscripten_sleep(0);
                lastBreath = emscripten_get_now() / 1000;
            }
            return;
        }
        if (f.changed || rgba.empty()) {
            const std::size_t pixels = std::size_t(f.width) * f.height;
            rgba.resize(pixels * 4);
            for (std::size_t i = 0; i < pixels; ++i) {
                rgba[i * 4] = f.rgb[i * 3];
                rgba[i * 4 + 1] = f.rgb[i * 3 + 1];
                rgba[i * 4 + 2] = f.rgb[i * 3 + 2];
                rgba[i * 4 + 3] = 255;
            }
            web_frame(rgba.data(), f.width, f.height, seconds(f.end), double(f.number));
        }
        // Wait until the frame is at most the lead ahead of the page's clock.
        const double end = seconds(f.end);
        double now = web_clock();
        if (now - (wall0 + end) > kResync) {
            wall0 = now - end;
            web_start_clock(wall0);
        }
        const double wait = wall0 + end - kLead - now;
        if (wait > 0.001) {
            emscripten_sleep(unsigned(wait * 1000));
            lastBreath = web_clock();
        } else if (now - lastBreath > kBreath) {
            emscripten_sleep(0);
            lastBreath = web_clock();
        }
        takeInput(pcRef);
    });
    pcRef.vga.setRendering(true);

    if (o.stopAfter) {
        const double s = *o.stopAfter;
        pcRef.machine.schedule(pc::Ticks(s * double(pc::kSecond)), [&pcRef, s] {
            char text[96];
            std::snprintf(text, sizeof text, "stopped after %g s of virtual time (--stop-after)", s);
            pcRef.machine.powerOff(text, kExitStopped);
        });
    }

    if (live) {
        wall0 = web_clock() + kLead;
        web_start_clock(wall0);
        lastBreath = web_clock();
    }
    int status = 0;
    try {
        dos::Bind bind(pcRef.machine);
        status = program.main();
    } catch (const pc::ProgramExit& e) {
        status = e.status;
    } catch (const pc::PowerOff& e) {
        std::cerr << program.name << ": " << e.reason << "\n";
        status = e.status;
    }
    std::cout.flush();
    web_finish(status, o.headless ? frameLog.c_str() : nullptr);
    return status;
}

}  // namespace host
