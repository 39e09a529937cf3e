/*
 * Carries one program run from command line to exit status. Options become settings for an
 * emulated PC. Frame and sound sinks are then attached to it, so that the window, audio device,
 * logs, WAV file, screenshots and contact sheet are fed while the program's main runs. Bad options
 * and outputs that cannot be opened end the run before that main starts; later write failures are
 * only noted and show up in the status. After main returns or is ended by an exception, the final
 * screen is drawn, the outputs are finished and missing screenshots are reported.
 */
#include "platform/host/run.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/host/audio.h"
#include "platform/host/contact_sheet.h"
#include "platform/host/frame_log.h"
#include "platform/host/options.h"
#include "platform/host/output_paths.h"
#include "platform/host/png.h"
#include "platform/host/wav.h"
#include "platform/host/window.h"
#include "platform/keyboard/keys.h"
#include "platform/pc.h"
#include "platform/version.h"
#include "tools/song/korvex_music.h"

namespace host {

namespace {

// Turns the parsed options into the PC's settings, except for the music, which readMusic fills in
// separately because it can fail.
pc::PcSettings settingsFrom(const Options& o) {
    pc::PcSettings s;
    s.dir = o.dir;
    if (o.memoryKB) s.memoryKB = *o.memoryKB;
    s.mouse = !o.noMouse;
    s.player = !o.noPlayer;
    for (const Press& p : o.presses) {
        // A key name that keyByName does not know adds no press. Times are given in seconds and
        // scaled to ticks, so a press at 1.5 lands at one and a half times kSecond.
        if (auto key = pc::keyByName(p.key)) {
            s.presses.push_back(pc::KeyPress{key->scan, key->ascii, pc::Ticks(p.at * double(pc::kSecond)),
                                             pc::Ticks(p.hold * double(pc::kSecond))});
        }
    }
    // An explicit choice of console or screen wins; otherwise the host's standard output
    // (descriptor 1) is asked whether it is a terminal.
    s.stdoutIsTerminal = o.consoleScreen ? *o.consoleScreen : isatty(1) != 0;
    return s;
}

// The bytes of the module the player plays: --music FILE, else the built-in
// song. Whether they load as a module, the PC says when it is put together.
bool readMusic(const Options& o, std::shared_ptr<const std::vector<std::uint8_t>>& out, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (o.music.empty()) {
        bytes.assign(kKorvexSong, kKorvexSong + kKorvexSong_size);
    } else {
        std::error_code ec;
        const auto size = std::filesystem::file_size(o.music, ec);
        // ec must be tested first, because the second call overwrites it. The regular-file test
        // turns away folders and devices, whose size says nothing about what can be read.
        if (ec || !std::filesystem::is_regular_file(o.music, ec)) {
            error = "--music: cannot read '" + o.music + "'";
            return false;
        }
        // Checked before the buffer is sized, so a huge file costs no memory. The limit is
        // 67,108,864 bytes, and a file of exactly that size still passes.
        if (size > 64u * 1024 * 1024) {
            error = "--music: '" + o.music + "' is too large for a module (over 64 MiB)";
            return false;
        }
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(o.music.c_str(), "rb"), &std::fclose);
        bytes.resize(size);
        // A short read counts as failure, so a file that shrank after its size was taken is not
        // passed on half filled. An empty file gets through here and is left to the PC to judge.
        if (!f || std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
            error = "--music: cannot read '" + o.music + "'";
            return false;
        }
    }
    out = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return true;
}

// How long a run that falls back to headless lasts, without --press or --stop-after.
constexpr double kFallbackSeconds = 60;

}  // namespace

int run(int argc, const char* const* argv, const Program& program) {
    Options o;
    std::string error;
    if (!parseOptions(argc, argv, o, error)) {
        std::cerr << program.name << ": " << error << "\n";
        return kExitBadOption;
    }
    if (o.help) {
        std::cout << helpText(program.name, program.description);
        return 0;
    }
    if (o.version) {
        std::cout << program.name << " " << kVersion << "\n";
        return 0;
    }
    // The error_code overload does not throw: a missing or unreachable folder gives false and gets
    // the same message as a plain file.
    if (!o.dir.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(o.dir, ec)) {
            std::cerr << program.name << ": --dir: '" << o.dir << "' is not a folder\n";
            return kExitBadOption;
        }
    }

    // Inputs are read before any output is opened, and no output may be one of them.
    pc::PcSettings settings = settingsFrom(o);
    // With the player off, the music file is not read at all, yet it is still listed as an input
    // below, so the output check knows about it.
    if (!o.noPlayer && !readMusic(o, settings.music, error)) {
        std::cerr << program.name << ": " << error << "\n";
        return kExitBadOption;
    }
    std::vector<std::filesystem::path> inputs;
    if (!o.music.empty()) inputs.push_back(o.music);
    OutputPaths outputs(o.dir, inputs);
    // An output that was not asked for counts as fine. The chain stops at the first refusal, so
    // error describes that one, and the screenshot loop keeps it by testing outputsOk before each
    // call.
    bool outputsOk = (o.frameLog.empty() || outputs.addFile("--frame-log", o.frameLog, error)) &&
                     (o.presentLog.empty() || outputs.addFile("--present-log", o.presentLog, error)) &&
                     (o.wav.empty() || outputs.addFile("--wav", o.wav, error)) &&
                     (o.contactSheet.empty() || outputs.addFile("--contact-sheet", o.contactSheet, error)) &&
                     (o.screenshotDir.empty() || outputs.addFolder("--screenshot-dir", o.screenshotDir, error));
    for (const auto& s : o.screenshots) outputsOk = outputsOk && outputs.addFile("--screenshot", s.file, error);
    if (!outputsOk) {
        std::cerr << program.name << ": " << error << "\n";
        return kExitBadOption;
    }

    std::unique_ptr<FILE, int (*)(FILE*)> frameLog(nullptr, &std::fclose);
    if (!o.frameLog.empty()) {
        // Opening with "w" empties an existing file, so this has to come after the check of
        // outputs against inputs.
        frameLog.reset(std::fopen(o.frameLog.c_str(), "w"));
        if (!frameLog) {
            std::cerr << program.name << ": --frame-log: cannot write '" << o.frameLog
                      << "': " << std::strerror(errno) << "\n";
            return kExitBadOption;
        }
    }

    // Declared before the window, which is given the raw pointer: locals die in reverse order, so
    // the log stays open for as long as the window exists.
    std::unique_ptr<FILE, int (*)(FILE*)> presentLog(nullptr, &std::fclose);
    if (!o.presentLog.empty()) {
        presentLog.reset(std::fopen(o.presentLog.c_str(), "w"));
        if (!presentLog) {
            std::cerr << program.name << ": --present-log: cannot write '" << o.presentLog
                      << "': " << std::strerror(errno) << "\n";
            return kExitBadOption;
        }
    }

    auto machine = std::make_unique<pc::Pc>(settings);
    pc::Pc& pcRef = *machine;
    // The module is tried while the PC is being built, so a bad one is known only now. Leaving
    // here also comes before the WAV file is created.
    if (!pcRef.musicError.empty()) {
        std::cerr << program.name << ": --music: '" << o.music << "' does not load: " << pcRef.musicError << "\n";
        return kExitBadOption;
    }
    std::unique_ptr<WavWriter> wav;
    if (!o.wav.empty()) {
        wav = WavWriter::open(o.wav, error);
        if (!wav) {
            std::cerr << program.name << ": " << error << "\n";
            return kExitBadOption;
        }
    }
    if (wav) {
        // The sink refers to the local wav and does not test it for null, so it is added only once
        // the file is open, and wav must stay set while the PC can still play sound.
        pcRef.sound.addSink([&wav](pc::Ticks start, const std::int16_t* frames, std::size_t count) {
            wav->play(start, frames, count);
        });
    }

    // A multimap, since several files may ask for the same frame. Requests for the last frame are
    // kept apart because its number is unknown until the run ends.
    std::multimap<std::uint64_t, std::string> shots;
    std::vector<std::string> lastShots;
    for (const auto& s : o.screenshots) {
        if (s.last) {
            lastShots.push_back(s.file);
        } else {
            shots.emplace(s.frame, s.file);
        }
    }
    bool outputOk = true;
    // A failed write does not stop the run. It prints its message and clears outputOk, which is
    // turned into an exit status at the very end.
    auto reportWrite = [&](const std::string& message) {
        std::cerr << program.name << ": " << message << "\n";
        outputOk = false;
    };

    // A window where a display is (or --window insists); else headless, and a
    // run that wanted a window leaves a contact sheet to look at.
    std::unique_ptr<Window> window;
    std::string contactSheetFile = o.contactSheet;
    if (!o.headless) {
        const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
        // This reason stands when no window is tried; otherwise Window::open is handed the string
        // to explain its failure.
        std::string why = "no display";
        if (display || o.window) {
            WindowOptions wo;
            wo.title = program.name;
            wo.scale = o.scale;
            wo.fullscreen = o.fullscreen;
            wo.vsync = o.vsync;
            wo.screenshotDir = o.screenshotDir.empty() ? "." : o.screenshotDir;
            wo.screenshotPrefix = program.name;
            wo.presentLog = presentLog.get();
            window = Window::open(wo, why);
        }
        if (!window) {
            if (o.window) {
                std::cerr << program.name << ": --window: " << why << "\n";
                return kExitBadOption;
            }
            if (contactSheetFile.empty()) {
                contactSheetFile = (o.screenshotDir.empty() ? std::string() : o.screenshotDir + "/") +
                                   program.name + "-contact.png";
                // This name was made up after the outputs were checked, so it has to pass the same
                // check as one given by the user.
                if (!outputs.addFile("--contact-sheet", contactSheetFile, error)) {
                    std::cerr << program.name << ": " << error << "\n";
                    return kExitBadOption;
                }
            }
            // A show meant for a window that runs headless instead ends by itself:
            // without keys to press it could run for ever.
            if (!o.stopAfter && o.presses.empty()) o.stopAfter = kFallbackSeconds;
            std::cerr << program.name << ": " << why << ": running headless";
            if (o.presses.empty()) std::cerr << " for at most " << *o.stopAfter << " s of virtual time";
            std::cerr << "; frames every 2 s go to " << contactSheetFile << "\n";
        }
    }
    ContactSheet sheet;
    std::unique_ptr<Audio> audio;
    if (window && !o.mute) {
        std::string why;
        audio = Audio::open(why);
        if (audio) {
            pcRef.sound.addSink([&audio](pc::Ticks start, const std::int16_t* frames, std::size_t count) {
                audio->play(start, frames, count);
            });
        } else {
            std::cerr << program.name << ": " << why << ": the show runs silent\n";
        }
    }
    if (window) {
        window->onKey = [&pcRef](std::uint8_t scan, bool make, std::uint8_t ascii) {
            pcRef.keyboard.hostKey(scan, make, ascii);
        };
        window->onPointer = [&pcRef](int x640, int y) { pcRef.mouse.hostMotion(x640, y); };
        pcRef.keyboard.setLiveInput(true);
    }
    // A wait for a key that no one can press still ends, at --stop-after.
    if (o.stopAfter) pcRef.keyboard.setLiveInput(true);

    std::uint64_t frames = 0;  // frames the run reached
    // Without a taker for frames, no sink is set and rendering is not switched on here. Pending
    // screenshots always count as a taker, so the frame count is valid when they are checked at
    // the end.
    const bool wantFrames = frameLog || !o.screenshots.empty() || window || !contactSheetFile.empty();
    if (wantFrames) {
        pcRef.vga.setFrameSink([&](const pc::Frame& f) {
            // Frame numbers start at 0, so after frame 499 the count is 500.
            frames = f.number + 1;
            if (frameLog) {
                const std::string line = frameLogLine(f);
                std::fwrite(line.data(), 1, line.size(), frameLog.get());
            }
            auto range = shots.equal_range(f.number);
            for (auto it = range.first; it != range.second; ++it) {
                std::string err;
                if (!writePng(it->second, f.rgb, f.width, f.height, err)) reportWrite(err);
            }
            if (!contactSheetFile.empty()) sheet.offer(f);
            if (window) window->frame(f);
        });
        pcRef.vga.setRendering(true);
        pcRef.vga.setHashing(bool(frameLog));
    }
    if (o.stopAfter) {
        const double seconds = *o.stopAfter;
        // The stop is an event in virtual time, so it comes at the same point of the show on a
        // fast or a slow host.
        pcRef.machine.schedule(pc::Ticks(seconds * double(pc::kSecond)), [&pcRef, seconds] {
            char text[96];
            std::snprintf(text, sizeof text, "stopped after %g s of virtual time (--stop-after)", seconds);
            pcRef.machine.powerOff(text, kExitStopped);
        });
    }

    int status = 0;
    if (window) window->startClock();
    try {
        // Bound only while main runs: when an exception leaves the block, bind is destroyed before
        // the handler's body starts.
        dos::Bind bind(pcRef.machine);
        status = program.main();
    } catch (const pc::ProgramExit& e) {
        status = e.status;
    } catch (const pc::PowerOff& e) {
        std::cerr << program.name << ": " << e.reason << "\n";
        status = e.status;
    }
    std::cout.flush();

    // The screen as it stands at the end, drawn once for all who want it.
    if (!lastShots.empty() || !contactSheetFile.empty()) {
        // Has to come before the picture is read below. The pointer and the timing are then shared
        // by the last screenshots and the contact sheet, so both show the same screen.
        pcRef.vga.renderWhole();
        const auto& t = pcRef.vga.timing();
        const std::uint8_t* picture = pcRef.vga.picture().data();
        for (const auto& file : lastShots) {
            std::string err;
            if (!writePng(file, picture, t.width, t.height, err)) reportWrite(err);
        }
        if (!contactSheetFile.empty()) {
            sheet.take(picture, t.width, t.height);
            std::string err;
            if (!sheet.save(contactSheetFile, err)) reportWrite(err);
        }
    }
    window.reset();
    if (audio && audio->underruns() > 0)
        std::cerr << program.name << ": the sound ran dry " << audio->underruns() << " times (a slow host?)\n";
    // The sound sink still refers to audio and would now find it null, so nothing after this may
    // make the PC play.
    audio.reset();
    if (wav) {
        // Passes the virtual time reached, so the file's end is set by the PC's clock and not by
        // the last block of sound.
        std::string err;
        if (!wav->finish(pcRef.machine.now(), err)) reportWrite(err);
    }
    if (frameLog && std::fflush(frameLog.get()) != 0) reportWrite("--frame-log: write failed");
    for (const auto& [frame, file] : shots) {
        // Frames that came were handled in the sink. With 500 frames reached, a request for 499 is
        // skipped here and one for 500 is reported.
        if (frame < frames) continue;
        std::cerr << program.name << ": --screenshot " << frame << ":" << file << ": the run ended after " << frames
                  << " frames; frame " << frame << " never came\n";
        outputOk = false;
    }
    // Only a status of 0 is replaced, so a program's own failure code, or that of a stopped run,
    // is not hidden by a missing output.
    if (!outputOk && status == 0) status = kExitOutputMissing;
    return status;
}

}  // namespace host
