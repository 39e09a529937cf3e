#include "platform/host/run/run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/host/window/card_view.h"
#include "platform/host/run/data_dir.h"
#include "platform/host/outputs/frame_outputs.h"
#include "platform/host/run/messages.h"
#include "platform/host/options/options.h"
#include "platform/host/outputs/output_paths.h"
#include "platform/host/run/progress.h"
#include "platform/host/run/signals.h"
#include "platform/host/outputs/wav.h"
#include "platform/host/window/window_host.h"
#include "platform/host/window/window_keys.h"
#include "platform/keyboard/keys.h"
#include "platform/pc.h"
#include "platform/trace/tracer.h"
#include "platform/version.h"

namespace host {

namespace {

// How long a run that falls back to headless lasts, without --press or --stop-after;
// and how long a headless run goes on once the program looks for a key that
// can no longer come.
constexpr double kFallbackSeconds = 60;

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

pc::PcSettings settingsFrom(const Options& o) {
    pc::PcSettings s;
    s.dir = o.dir;
    if (o.memoryKB) s.memoryKB = *o.memoryKB;
    s.mouse = !o.noMouse;
    s.player = !o.noPlayer;
    for (const Press& p : o.presses) {
        if (auto key = pc::keyByName(p.key)) {
            s.presses.push_back(pc::KeyPress{key->scan, key->ascii, ticksOfSeconds(p.at), ticksOfSeconds(p.hold)});
        }
    }
    s.stdoutIsTerminal = o.consoleScreen ? *o.consoleScreen : isatty(1) != 0;
    return s;
}

// One run of a program, in the steps it takes: read the inputs, open the
// outputs, power on, run, finish.
class HostRun {
public:
    HostRun(const Program& program, Options options) : program_(program), o_(std::move(options)) {}

    int exec() {
        SignalWatch signals;
        if (!readInputs() || !checkOutputs() || !assemble() || !openOutputs() || !openDisplay() || !powerOn())
            return kExitBadOption;
        return finish(runProgram());
    }

private:
    void say(const std::string& message) const { std::cerr << program_.name << ": " << message << "\n"; }
    bool refuse(const std::string& message) const {
        say(message);
        return false;
    }

    // The DOS folder and the module, read before any output is opened.
    bool readInputs();
    // Every output checked against the inputs and each other.
    bool checkOutputs();
    // The PC put together from the settings; the module must load.
    bool assemble();
    // The outputs opened that are written as the run goes.
    bool openOutputs();
    // A window where a display is (or --window insists); else headless, and a
    // run that wanted a window leaves a contact sheet to look at.
    bool openDisplay();
    // The host's sinks attached to the PC, ready to run.
    bool powerOn();
    // Each emulated frame: the outputs and the window.
    void onFrame(const pc::Frame& f);
    // A caught signal ends the run: the machine looks for it whenever its
    // events run (frame ends, ticks), which changes no frame's time.
    [[noreturn]] void stopBySignal();
    // DOS standard output into the host's; a failed write is remembered.
    void toStdout(std::string_view bytes);
    int runProgram();
    // Every output completed, whatever ended the run.
    int finish(int status);

    const Program& program_;
    Options o_;
    pc::PcSettings settings_;
    OutputPaths paths_{{}, {}};
    FrameOutputs frameOutputs_;
    File presentLog_{nullptr, &std::fclose};
    std::unique_ptr<WavWriter> wav_;
    const WindowHost* windowHost_ = nullptr;  // loaded when a window is asked for
    std::unique_ptr<WindowInterface> window_;
    std::string contactSheet_;
    std::unique_ptr<pc::Pc> pc_;
    std::unique_ptr<AudioInterface> audio_;
    std::unique_ptr<Progress> progress_;  // long headless work on a terminal
    bool showProgress_ = false;           // redrawn at frame ends
    File traceFile_{nullptr, &std::fclose};
    std::unique_ptr<pc::Tracer> tracer_;
    // How the run ended, for the trace's last line.
    bool programEnded_ = true;
    std::string offReason_;
    int stdoutError_ = 0;  // errno of the first failed write to standard output
    bool dirGiven_ = false;  // --dir given, not the installed data folder
};

bool HostRun::readInputs() {
    // Installed, the DOS current directory is the data folder unless --dir says otherwise.
    dirGiven_ = !o_.dir.empty();
    if (!dirGiven_) o_.dir = installedDataDir();
    if (!o_.dir.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(o_.dir, ec)) return refuse("--dir: '" + o_.dir + "' is not a folder");
    }
    settings_ = settingsFrom(o_);
    if (o_.noPlayer) return true;
    // --music FILE, else the program's own song. Whether it loads as a module,
    // the PC says when it is put together.
    std::vector<std::uint8_t> bytes(program_.music.begin(), program_.music.end());
    if (!o_.music.empty()) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(o_.music, ec);
        if (ec || !std::filesystem::is_regular_file(o_.music, ec))
            return refuse("--music: cannot read '" + o_.music + "'");
        if (size > 64u * 1024 * 1024)
            return refuse("--music: '" + o_.music + "' is too large for a module (over 64 MiB)");
        File f(std::fopen(o_.music.c_str(), "rb"), &std::fclose);
        bytes.resize(size);
        if (!f || std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
            return refuse("--music: cannot read '" + o_.music + "'");
    }
    if (!bytes.empty()) settings_.music = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return true;
}

bool HostRun::checkOutputs() {
    std::vector<std::filesystem::path> inputs;
    if (!o_.music.empty()) inputs.push_back(o_.music);
    paths_ = OutputPaths(o_.dir, inputs, program_.dosFiles);
    std::string error;
    bool ok = (o_.frameLog.empty() || paths_.addFile("--frame-log", o_.frameLog, error)) &&
              (o_.presentLog.empty() || paths_.addFile("--present-log", o_.presentLog, error)) &&
              (o_.wav.empty() || paths_.addFile("--wav", o_.wav, error)) &&
              (o_.contactSheet.empty() || paths_.addFile("--contact-sheet", o_.contactSheet, error)) &&
              (o_.trace.empty() || paths_.addFile("--trace", o_.trace, error)) &&
              (o_.screenshotDir.empty() || paths_.addFolder("--screenshot-dir", o_.screenshotDir, error));
    for (const auto& s : o_.screenshots) ok = ok && paths_.addFile("--screenshot", s.file, error);
    for (const auto& s : o_.viewShots) ok = ok && paths_.addFile("--view-shot", s.file, error);
    ok = ok && (o_.record.empty() || paths_.addFile("--record", o_.record, error)) &&
         (o_.captureDir.empty() || paths_.addFolder("--capture-dir", o_.captureDir, error));
    return ok || refuse(error);
}

bool HostRun::assemble() {
    pc_ = std::make_unique<pc::Pc>(settings_);
    return pc_->musicError.empty() || refuse("--music: '" + o_.music + "' does not load: " + pc_->musicError);
}

bool HostRun::openOutputs() {
    std::string error;
    contactSheet_ = o_.contactSheet;
    frameOutputs_.setContactSheet(contactSheet_);
    if (!frameOutputs_.open(o_, program_.name, error)) return refuse(error);
    if (!o_.presentLog.empty()) {
        presentLog_.reset(std::fopen(o_.presentLog.c_str(), "w"));
        if (!presentLog_)
            return refuse("--present-log: cannot write '" + o_.presentLog + "': " + std::strerror(errno));
    }
    if (!o_.wav.empty()) {
        wav_ = WavWriter::open(o_.wav, error);
        if (!wav_) return refuse(error);
    }
    if (!o_.trace.empty()) {
        traceFile_.reset(std::fopen(o_.trace.c_str(), "w"));
        if (!traceFile_) return refuse("--trace: cannot write '" + o_.trace + "': " + std::strerror(errno));
    }
    return true;
}

bool HostRun::openDisplay() {
    if (o_.headless) return true;
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    std::string why = "no display";
    if (display || o_.window) {
        WindowOptions wo;
        wo.title = program_.name;
        wo.scale = o_.scale;
        wo.fullscreen = o_.fullscreen;
        wo.vsync = o_.vsync;
        wo.screenshotDir = o_.screenshotDir.empty() ? "." : o_.screenshotDir;
        wo.screenshotPrefix = program_.name;
        wo.presentLog = presentLog_.get();
        wo.muted = o_.mute;
        windowHost_ = windowHost(why);
        if (windowHost_) window_ = windowHost_->openWindow(wo, why);
    }
    if (window_) {
        // A lost display ends the run like a closed window, outputs finished.
        windowHost_->onDisplayLost([this] {
            say("the window's display was lost");
            programEnded_ = false;
            offReason_ = "the window's display was lost";
            window_.release();  // its connection is gone: nothing of it can be closed
            const int status = finish(kExitWindowClosed);
            std::fflush(nullptr);
            std::_Exit(status);
        });
        return true;
    }
    if (o_.window) return refuse("--window: " + why);
    if (contactSheet_.empty()) {
        contactSheet_ = (o_.screenshotDir.empty() ? std::string() : o_.screenshotDir + "/") + program_.name +
                        "-contact.png";
        std::string error;
        if (!paths_.addFile("--contact-sheet", contactSheet_, error)) return refuse(error);
        frameOutputs_.setContactSheet(contactSheet_);
    }
    // A show meant for a window that runs headless instead ends by itself:
    // without keys to press it could run for ever.
    if (!o_.stopAfter && o_.presses.empty()) o_.stopAfter = kFallbackSeconds;
    std::string line = why + ": running headless";
    if (o_.presses.empty()) line += " for at most " + secondsText(*o_.stopAfter) + " s of virtual time";
    say(line + "; frames every 2 s go to " + contactSheet_);
    return true;
}

bool HostRun::powerOn() {
    pc::Pc& pc = *pc_;
    pc.hostStdout = [this](std::string_view bytes) { toStdout(bytes); };
    pc.dosKernel.hostStderr = [](std::string_view bytes) {
        std::cerr.write(bytes.data(), std::streamsize(bytes.size()));
    };
    if (wav_) {
        pc.sound.addSink([this](pc::Ticks start, const std::int16_t* frames, std::size_t count) {
            wav_->play(start, frames, count);
        });
    }
    if (window_ && !o_.mute) {
        std::string why;
        audio_ = windowHost_->openAudio(why);
        if (audio_) {
            pc.sound.addSink([this](pc::Ticks start, const std::int16_t* frames, std::size_t count) {
                audio_->play(start, frames, count);
            });
        } else {
            say(why + ": the show runs silent");
        }
    }
    // The video takes the sound; in the window the record key starts and stops it.
    if (!o_.record.empty() || window_) {
        pc.sound.addSink([this](pc::Ticks start, const std::int16_t* frames, std::size_t count) {
            frameOutputs_.capture().sound(start, frames, count);
        });
    }
    if (window_) {
        window_->onRecordKey = [this] {
            std::string message;
            Capture& capture = frameOutputs_.capture();
            capture.toggle(frameOutputs_.nextFrameStart(), message);
            say(message);
            window_->setRecording(capture.active());
        };
        window_->setRecording(frameOutputs_.capture().active());
    }
    showProgress_ = !window_ && isatty(2) && (!o_.record.empty() || !o_.wav.empty());
    progress_ = std::make_unique<Progress>(program_.name, showProgress_);
    if (window_) {
        window_->onKey = [&pc](std::uint8_t scan, bool make, std::uint8_t ascii) {
            pc.keyboard.hostKey(scan, make, ascii);
        };
        window_->onPointer = [&pc](int x640, int y) { pc.mouse.hostMotion(x640, y); };
        window_->readCard = [&pc] { return cardView(pc.vga, pc.machine.now()); };
        pc.keyboard.setLiveInput(true);
        window_->attachAudio(audio_.get());
    }
    // A wait for a key that no one can press still ends, at --stop-after.
    if (o_.stopAfter) pc.keyboard.setLiveInput(true);
    // Without a window or --stop-after, a program that looks for a key once
    // none can come (the credits without their Escape) is given a last minute.
    pc.keyboard.setNoKeyComing([&pc] {
        const pc::Ticks from = pc.machine.now();
        pc.machine.schedule(from + pc::Ticks(kFallbackSeconds * double(pc::kSecond)), [&pc] {
            char text[128];
            std::snprintf(text, sizeof text,
                          "stopped after %g s of virtual time: no key can come any more (see --press, --stop-after)",
                          double(pc.machine.now()) / double(pc::kSecond));
            pc.machine.powerOff(text, kExitStopped);
        });
    });

    if (traceFile_) {
        tracer_ = std::make_unique<pc::Tracer>(pc.machine, pc.vga, traceFile_.get(),
                                               o_.traceKinds.value_or(pc::trace::kAllKinds));
        pc.machine.setTracer(tracer_.get());
    }
    // Frames are drawn only for someone who takes them (the progress line too).
    pc.vga.setFrameSink([this](const pc::Frame& f) { onFrame(f); });
    pc.vga.setRendering(window_ || frameOutputs_.wantsFrames() || showProgress_);
    pc.machine.watchStopRequest(SignalWatch::flag(), [this] { stopBySignal(); });
    if (o_.stopAfter) {
        const double seconds = *o_.stopAfter;
        pc.machine.schedule(ticksOfSeconds(seconds), [&pc, seconds] {
            pc.machine.powerOff("stopped after " + secondsText(seconds) + " s of virtual time (--stop-after)",
                                kExitStopped);
        });
    }
    return true;
}

void HostRun::onFrame(const pc::Frame& f) {
    frameOutputs_.onFrame(f);
    if (window_) window_->frame(f);
    progress_->at(f.end);
}

void HostRun::stopBySignal() {
    const int signal = SignalWatch::caught();
    const char* name = sigabbrev_np(signal);
    char text[96];
    std::snprintf(text, sizeof text, "stopped by SIG%s after %g s of virtual time", name ? name : "?",
                  double(pc_->machine.now()) / double(pc::kSecond));
    pc_->machine.powerOff(text, exitStatusFor(signal));
}

void HostRun::toStdout(std::string_view bytes) {
    errno = 0;
    std::cout.write(bytes.data(), std::streamsize(bytes.size()));
    if (std::cout) return;
    // A closed pipe ends the run as its signal would; any other failure is
    // reported at the end.
    if (errno == EPIPE) SignalWatch::raise(SIGPIPE);
    if (!stdoutError_) stdoutError_ = errno ? errno : EIO;
    std::cout.clear();
}

int HostRun::runProgram() {
    if (window_) window_->startClock();
    int status = 0;
    try {
        dos::Bind bind(pc_->machine);
        status = program_.main();
    } catch (const pc::ProgramExit& e) {
        status = e.status;
        std::cout.flush();
        if (auto note = failedOpenNote(pc_->dosKernel, status, o_.dir, dirGiven_); !note.empty()) say(note);
    } catch (const pc::PowerOff& e) {
        progress_->done();
        say(e.reason);
        status = e.status;
        programEnded_ = false;
        offReason_ = e.reason;
    }
    return status;
}

int HostRun::finish(int status) {
    bool ok = true;
    auto report = [&](const std::string& message) {
        say(message);
        ok = false;
    };
    errno = 0;
    std::cout.flush();
    if ((!std::cout || std::fflush(stdout) != 0) && !stdoutError_) stdoutError_ = errno ? errno : EIO;
    std::cout.clear();
    if (stdoutError_ == EPIPE && status < 128) status = exitStatusFor(SIGPIPE);
    if (stdoutError_) report(std::string("standard output: a write failed: ") + std::strerror(stdoutError_));
    // The screen as it stands at the end, drawn once for all who want it.
    const std::uint8_t* picture = nullptr;
    if (frameOutputs_.wantsLastPicture()) {
        pc_->vga.renderWhole();
        picture = pc_->vga.picture().data();
    }
    if (progress_) progress_->done();
    const auto& t = pc_->vga.timing();
    frameOutputs_.finish(picture, t.width, t.height, pc_->machine.now(), !t.graphics, report);
    if (tracer_) {
        pc_->machine.setTracer(nullptr);
        std::string err;
        if (!tracer_->finish(status, offReason_, programEnded_, err)) report("--trace: " + err);
        tracer_.reset();
        if (std::fclose(traceFile_.release()) != 0) report("--trace: writing '" + o_.trace + "' failed");
    }
    if (window_) {
        window_.reset();
        windowHost_->onDisplayLost({});
    }
    if (audio_ && audio_->underruns() > 0)
        say("the sound ran dry " + std::to_string(audio_->underruns()) + " times (a slow host?)");
    audio_.reset();
    if (wav_) {
        std::string err;
        if (!wav_->finish(pc_->machine.now(), err)) report(err);
    }
    if (presentLog_) {
        FILE* log = presentLog_.release();
        if (std::ferror(log) || std::fclose(log) != 0) report("--present-log: writing '" + o_.presentLog + "' failed");
    }
    if (!ok && status == 0) status = kExitOutputMissing;
    return status;
}

}  // namespace

int run(int argc, const char* const* argv, const Program& program) {
    Options o;
    std::string error;
    if (!parseOptions(argc, argv, o, error)) {
        std::cerr << program.name << ": " << error << "\n";
        return kExitBadOption;
    }
    if (o.help) {
        std::cout << helpText(program.name, program.description) << "\n" << windowKeysHelp();
        return 0;
    }
    if (o.version) {
        std::cout << program.name << " " << kVersion << "\n";
        return 0;
    }
    return HostRun(program, std::move(o)).exec();
}

}  // namespace host
