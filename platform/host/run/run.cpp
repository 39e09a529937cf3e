// The native host's side of a run: the files, the window and the signals.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/options/options.h"
#include "platform/host/outputs/frame_outputs.h"
#include "platform/host/outputs/output_paths.h"
#include "platform/host/outputs/wav.h"
#include "platform/host/recorder/record_host.h"
#include "platform/host/run/data_dir.h"
#include "platform/host/run/messages.h"
#include "platform/host/run/progress.h"
#include "platform/host/run/session.h"
#include "platform/host/run/signals.h"
#include "platform/host/seek/length.h"
#include "platform/host/seek/seek.h"
#include "platform/host/seek/start_at.h"
#include "platform/host/window/card_view.h"
#include "platform/host/window/window_host.h"
#include "platform/host/window/window_keys_help.h"
#include "platform/pc.h"
#include "platform/trace/tracer.h"

namespace host {

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// The native host's side of a run, in the steps it takes: read the inputs,
// check and open the outputs, open the display, power on; after the program,
// finish.
class HostRun final : public HostSide {
public:
    explicit HostRun(Session& session) : session_(session), program_(session.program()), o_(session.options()) {}

    std::string helpKeys() const override { return windowKeysHelp(); }
    bool prepare() override {
        signals_.emplace();
        return readInputs() && checkOutputs() && assemble() && openOutputs() && openDisplay() && powerOn();
    }
    pc::Pc& pc() override { return *pc_; }
    void start() override {
        if (window_) window_->startClock(0);
    }
    int finish(const Ending& ending) override;
    // A seek back: a fresh PC, silent until the moment.
    void restart(pc::Ticks at) override {
        startAt_ = StartAt(at);
        assemble();
        powerOn();
    }

private:
    void say(const std::string& message) const { session_.say(message); }
    bool refuse(const std::string& message) const {
        say(message);
        return false;
    }

    // The DOS folder and the module, read before any output is opened.
    bool readInputs();
    // The outputs' checks against the run's inputs, made once, when first needed.
    OutputPaths& paths();
    // Every output checked against the inputs and each other.
    bool checkOutputs();
    // The PC put together from the settings; the module must load.
    bool assemble();
    // The outputs opened that are written as the run goes.
    bool openOutputs();
    // A window where a display is (or --window insists); else headless, and a
    // run that wanted a window leaves a contact sheet to look at.
    bool openDisplay();
    // The host's sinks attached to the PC and the run's ends set, ready to run.
    bool powerOn();
    // DOS standard output and error into the host's.
    void attachStreams();
    // The sound to the WAV, the audio device and the video.
    void attachSound();
    // The window's keys, pointer, record key and card overlay.
    void attachWindow();
    // The trace, when asked for.
    void attachTrace();
    // Each frame to the outputs and the window; drawn only when someone takes them.
    void attachFrames();
    // Each emulated frame: the outputs and the window.
    void onFrame(const pc::Frame& f);
    // Every frame's end while the outputs are held back (--start-at), and the
    // moment they begin.
    void onHeldFrameEnd(pc::Ticks end);
    void beginOutputs(pc::Ticks at);
    // The window's seek keys: forward on this PC, back from power-on (throws
    // SeekBack out of the program); none while files are written.
    void seek(SeekKind kind);
    std::string whySeekIsOff();
    // Whether the run draws frames once its outputs are written.
    bool wantsRendering() const { return window_ || frameOutputs_.wantsFrames() || showProgress_; }
    // A caught signal ends the run: the machine looks for it whenever its
    // events run (frame ends, ticks), which changes no frame's time.
    [[noreturn]] void stopBySignal();
    // DOS standard output into the host's; a failed write is remembered.
    void toStdout(std::string_view bytes);
    // Every output completed, whatever ended the run.
    int finish(int status);

    std::optional<SignalWatch> signals_;  // while the run lasts
    Session& session_;
    const Program& program_;
    Options& o_;
    pc::PcSettings settings_;
    // The outputs' checks, made when the run first writes a file or folder or
    // asks where the data folder is: a run that writes nothing never looks.
    std::optional<OutputPaths> paths_;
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
    StartAt startAt_;  // outputs held back until this moment
    pc::Ticks shownStart_ = 0, shownEnd_ = 0;  // the frame the window shows
    std::optional<pc::Ticks> length_;          // where the program ends by itself
    bool audioTried_ = false;
    // How the run ended, for the trace's last line.
    bool programEnded_ = true;
    std::string offReason_;
    int stdoutError_ = 0;  // errno of the first failed write to standard output
    bool dirGiven_ = false;  // --dir given, not the installed data folder
    bool stdoutTaken_ = false;  // an output is the host's standard output
    bool presentLogNew_ = false;  // the present log did not exist before the run
    bool fallbackBound_ = false;  // the --stop-after bound set by a headless fallback, not given
};

bool HostRun::readInputs() {
    // Installed, the DOS current directory is the data folder unless --dir says otherwise.
    dirGiven_ = !o_.dir.empty();
    if (!dirGiven_) o_.dir = installedDataDir();
    if (!o_.dir.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(o_.dir, ec)) return refuse("--dir: '" + o_.dir + "' is not a folder");
    }
    settings_ = session_.settings(!isRedirection(1));
    if (o_.startAt) startAt_ = StartAt(ticksOfSeconds(*o_.startAt));
    if (o_.noPlayer) return true;
    // --music FILE, else the program's own song. Whether it loads as a module,
    // the PC says when it is put together.
    if (!o_.music.empty()) {
        // Read to its end, whatever size the folder gives (files of /proc say 0).
        constexpr std::size_t kMaxModule = 64u * 1024 * 1024;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(o_.music, ec))
            return refuse("--music: cannot read '" + o_.music + "'" + (ec ? ": " + ec.message() : ": not a file"));
        File f(std::fopen(o_.music.c_str(), "rb"), &std::fclose);
        if (!f) return refuse("--music: cannot read '" + o_.music + "': " + std::strerror(errno));
        std::vector<std::uint8_t> module;
        std::uint8_t block[65536];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, f.get())) > 0;) {
            if (module.size() + n > kMaxModule)
                return refuse("--music: '" + o_.music + "' is too large for a module (over 64 MiB)");
            module.insert(module.end(), block, block + n);
        }
        if (std::ferror(f.get())) return refuse("--music: cannot read '" + o_.music + "': " + std::strerror(errno));
        // Even an empty file goes to the loader, which says why it is no module.
        settings_.music = std::make_shared<const std::vector<std::uint8_t>>(std::move(module));
        return true;
    }
    if (!program_.music.empty()) {
        settings_.music = pc::ModuleBytes::lasting(program_.music, program_.musicTimeline);
    }
    return true;
}

bool HostRun::checkOutputs() {
    // Only a window presents frames: without a display there is none to log.
    if (!o_.presentLog.empty() && !o_.window && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return refuse("--present-log: no display, so no window whose presents it could log");
    std::string error;
    for (const OutputOption& out : session_.outputs()) {
        if (!(out.folder ? paths().addFolder(out.option, out.path, error) : paths().addFile(out.option, out.path, error)))
            return refuse(error);
    }
    // An output on the host's standard output (--wav /dev/stdout | ...) has it
    // to itself: DOS standard output is drawn on the screen only.
    if (const std::string taker = paths_ ? paths_->outputOn(1) : std::string(); !taker.empty()) {
        if (o_.consoleScreen == false)
            return refuse("--console stdout: standard output is the output of " + taker +
                          ": the text would mix into it");
        settings_.stdoutIsTerminal = true;
        stdoutTaken_ = true;
    }
    return true;
}

OutputPaths& HostRun::paths() {
    if (paths_) return *paths_;
    // The files the run reads: the module, the program itself and the host's
    // modules it may load, and the data folder when installed (nothing is
    // written there, whatever --dir says).
    std::vector<std::filesystem::path> inputs;
    if (!o_.music.empty()) inputs.push_back(o_.music);
    std::error_code ec;
    if (auto self = std::filesystem::read_symlink("/proc/self/exe", ec); !ec) inputs.push_back(self);
    for (const auto& files : {windowModuleFiles(), recordModuleFiles()})
        for (const std::string& file : files)
            if (std::filesystem::exists(file, ec)) inputs.push_back(file);
    return paths_.emplace(o_.dir, inputs, program_.dosFiles, installedDataDir());
}

bool HostRun::assemble() {
    pc_ = session_.assemble(settings_);
    return pc_ != nullptr;
}

bool HostRun::openOutputs() {
    std::string error;
    contactSheet_ = o_.contactSheet;
    frameOutputs_.setContactSheet(contactSheet_);
    if (!frameOutputs_.open(o_, program_.name, error)) return refuse(error);
    if (!o_.presentLog.empty()) {
        std::error_code ec;
        presentLogNew_ = !std::filesystem::exists(o_.presentLog, ec);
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
        wo.title = "Korvex " + program_.name;
        wo.scale = o_.scale;
        wo.fullscreen = o_.fullscreen;
        wo.vsync = o_.vsync;
        wo.screenshotDir = o_.screenshotDir.empty() ? "." : o_.screenshotDir;
        // Started inside the data folder, the keys' default folder takes nothing.
        if (o_.screenshotDir.empty() && paths().inDataFolder("."))
            wo.shotsRefused = "no screenshot: the current folder is the program's data folder (--screenshot-dir names another)";
        wo.screenshotPrefix = program_.name;
        if (o_.viewSizeGiven) {
            wo.shotWidth = o_.viewWidth;
            wo.shotHeight = o_.viewHeight;
        }
        wo.presentLog = presentLog_.get();
        wo.muted = o_.mute;
        wo.stopRequest = SignalWatch::flag();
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
    if (presentLog_) {
        presentLog_.reset();
        if (presentLogNew_) std::remove(o_.presentLog.c_str());
        return refuse("--present-log: no window (" + why + ") whose presents it could log");
    }
    if (contactSheet_.empty()) {
        contactSheet_ = (o_.screenshotDir.empty() ? std::string() : o_.screenshotDir + "/") + program_.name +
                        "-contact.png";
        std::string error;
        if (!paths().addFile("--contact-sheet", contactSheet_, error)) return refuse(error);
        frameOutputs_.setContactSheet(contactSheet_);
    }
    // A show meant for a window that runs headless instead ends by itself:
    // without keys to press it could run for ever.
    if (!o_.stopAfter && o_.presses.empty()) {
        o_.stopAfter = o_.startAt.value_or(0) + kFallbackSeconds;
        fallbackBound_ = true;
    }
    std::string line = why + ": running headless";
    if (o_.presses.empty()) line += " for at most " + secondsText(*o_.stopAfter) + " s of virtual time";
    say(line + "; a contact sheet of the run goes to " + contactSheet_);
    return true;
}

bool HostRun::powerOn() {
    attachStreams();
    attachSound();
    attachWindow();
    attachTrace();
    attachFrames();
    pc_->machine.watchStopRequest(SignalWatch::flag(), [this] { stopBySignal(); });
    // A bound set by a headless fallback is named as such, not as the option.
    session_.installEnds(*pc_, window_ != nullptr,
                         fallbackBound_ ? "the bound of a headless run without a display" : "--stop-after",
                         startAt_.at());
    return true;
}

void HostRun::attachStreams() {
    if (!stdoutTaken_) pc_->hostStdout = [this](std::string_view bytes) { toStdout(bytes); };
    pc_->dosKernel.hostStderr = [](std::string_view bytes) {
        std::cerr.write(bytes.data(), std::streamsize(bytes.size()));
    };
}

void HostRun::attachSound() {
    pc::SoundOut& sound = pc_->sound;
    // Held back until the moment of --start-at (or of a seek): the sound from its sample.
    if (wav_) {
        sound.addSink([this](pc::Ticks start, const std::int16_t* frames, std::size_t count) {
            if (startAt_.sound(start, frames, count)) wav_->play(startAt_.fromMoment(start), frames, count);
        });
    }
    if (window_ && !o_.mute && !audioTried_) {  // one device for every PC of the run
        audioTried_ = true;
        std::string why;
        audio_ = windowHost_->openAudio(why);
        if (!audio_) say(why + ": the show runs silent");
    }
    if (audio_) {
        sound.addSink([this](pc::Ticks start, const std::int16_t* frames, std::size_t count) {
            if (startAt_.sound(start, frames, count)) audio_->play(start, frames, count);
        });
    }
    // The video takes the sound; in the window the record key starts and stops it.
    // Without --record it listens only while the key's recording runs: a
    // muted window then mixes no song (the song keeps its ticks and rows).
    auto toCapture = [this](pc::Ticks start, const std::int16_t* frames, std::size_t count) {
        if (startAt_.sound(start, frames, count)) frameOutputs_.capture().sound(start, frames, count);
    };
    if (!o_.record.empty())
        sound.addSink(toCapture);
    else if (window_)
        sound.addSink(toCapture, [this] { return frameOutputs_.capture().active(); });
}

void HostRun::attachWindow() {
    if (!window_) return;
    pc::Pc& pc = *pc_;
    window_->onRecordKey = [this] {
        std::string message;
        Capture& capture = frameOutputs_.capture();
        if (!capture.active() && o_.captureDir.empty() && paths().inDataFolder(".")) {
            say("no video: the current folder is the program's data folder (--capture-dir names another)");
            return;
        }
        capture.toggle(frameOutputs_.nextFrameStart(), message);
        say(message);
        window_->setRecording(capture.active());
    };
    window_->setRecording(frameOutputs_.capture().active());
    window_->onKey = [&pc](std::uint8_t scan, bool make, std::uint8_t ascii) { pc.keyboard.hostKey(scan, make, ascii); };
    window_->onPointer = [&pc](int x640, int y) { pc.mouse.hostMotion(x640, y); };
    window_->readCard = [&pc] { return cardView(pc.vga, pc.machine.now()); };
    window_->onSeek = [this](SeekKind kind) { seek(kind); };
    if (!length_) {  // the timeline's length, once
        length_ = showLength(program_, settings_);
        if (o_.stopAfter) length_ = std::min(length_.value_or(ticksOfSeconds(*o_.stopAfter)), ticksOfSeconds(*o_.stopAfter));
        window_->setLength(length_.value_or(-1));
    }
    window_->attachAudio(audio_.get());
}

void HostRun::attachTrace() {
    if (!traceFile_) return;
    tracer_ = std::make_unique<pc::Tracer>(pc_->machine, pc_->vga, traceFile_.get(),
                                           o_.traceKinds.value_or(pc::trace::kAllKinds));
    if (startAt_.live()) pc_->machine.setTracer(tracer_.get());
}

void HostRun::attachFrames() {
    showProgress_ = !window_ && isatty(2) && (!o_.record.empty() || !o_.wav.empty());
    progress_ = std::make_unique<Progress>(program_.name, showProgress_);
    // Frames are drawn only for someone who takes them (the progress line too).
    pc_->vga.setFrameSink([this](const pc::Frame& f) { onFrame(f); });
    pc_->vga.setRendering(startAt_.live() && wantsRendering());
    pc_->vga.setFrameEndWatch([this](std::uint64_t, pc::Ticks end) { onHeldFrameEnd(end); });
}

void HostRun::onFrame(const pc::Frame& f) {
    switch (startAt_.use(f)) {
        case StartAt::Use::Held: return;
        case StartAt::Use::Moment:
            shownStart_ = frameOutputs_.nextFrameStart();
            shownEnd_ = f.end;
            frameOutputs_.onMoment(f, startAt_.at());
            // The window shows the frame of the moment at once.
            if (window_) {
                window_->startClock(f.end);
                window_->frame(f);
            }
            return;
        case StartAt::Use::Out: break;
    }
    shownStart_ = frameOutputs_.nextFrameStart();
    shownEnd_ = f.end;
    frameOutputs_.onFrame(f);
    if (window_) window_->frame(f);
    progress_->at(f.end);
}

void HostRun::onHeldFrameEnd(pc::Ticks end) {
    if (startAt_.live()) return;
    if (startAt_.frameEnd(end)) return beginOutputs(end);
    frameOutputs_.held(end);
    if (startAt_.drawFrom(end) && wantsRendering()) pc_->vga.setRendering(true);
}

void HostRun::beginOutputs(pc::Ticks at) {
    pc_->vga.setRendering(wantsRendering());
    if (tracer_) pc_->machine.setTracer(tracer_.get());
    if (window_) window_->startClock(at);
}

std::string HostRun::whySeekIsOff() {
    for (auto [on, name] : {std::pair{!o_.frameLog.empty(), "--frame-log"}, {!o_.wav.empty(), "--wav"},
                            {!o_.trace.empty(), "--trace"}, {!o_.record.empty(), "--record"},
                            {!o_.screenshots.empty(), "--screenshot"}, {!o_.viewShots.empty(), "--view-shot"},
                            {!contactSheet_.empty(), "--contact-sheet"}})
        if (on) return std::string("seeking is off while the run writes ") + name;
    if (frameOutputs_.capture().active()) return "seeking is off while a video is recorded (Alt+R stops it)";
    return {};
}

void HostRun::seek(SeekKind kind) {
    if (const std::string why = whySeekIsOff(); !why.empty()) return say(why);
    constexpr pc::Ticks kStep = 5 * pc::kSecond;
    pc::Ticks at = 0;
    switch (kind) {
        case SeekKind::Back: at = std::max<pc::Ticks>(0, shownEnd_ - kStep); break;
        case SeekKind::Forward: at = shownEnd_ + kStep; break;
        case SeekKind::FrameBack: at = std::max<pc::Ticks>(0, shownStart_ - pc::kMicrosecond); break;
        case SeekKind::Restart: at = 0; break;
    }
    // Forward stops short of the end, where there is one: the last frame stays to be seen.
    if (length_ && at >= *length_) at = std::max<pc::Ticks>(0, *length_ - 50 * pc::kMillisecond);
    if (audio_) audio_->flush();
    if (at <= pc_->machine.now()) throw SeekBack{at};
    startAt_ = StartAt(at);
    pc_->vga.setRendering(false);
}

void HostRun::stopBySignal() {
    const int signal = SignalWatch::caught();
    const char* name = sigabbrev_np(signal);
    pc_->machine.powerOff(std::string("stopped by SIG") + (name ? name : "?") + " after " +
                              secondsText(double(pc_->machine.now()) / double(pc::kSecond)) + " s of virtual time",
                          exitStatusFor(signal));
}

void HostRun::toStdout(std::string_view bytes) {
    if (!startAt_.live()) return;
    errno = 0;
    std::cout.write(bytes.data(), std::streamsize(bytes.size()));
    if (std::cout) return;
    // A closed pipe ends the run as its signal would; any other failure is
    // reported at the end.
    if (errno == EPIPE) SignalWatch::raise(SIGPIPE);
    if (!stdoutError_) stdoutError_ = errno ? errno : EIO;
    std::cout.clear();
}

int HostRun::finish(const Ending& ending) {
    if (ending.byProgram) {
        std::cout.flush();
        if (auto note = failedOpenNote(pc_->dosKernel, ending.status, o_.dir, dirGiven_); !note.empty()) say(note);
    } else {
        progress_->done();
        say(ending.reason);
        programEnded_ = false;
        offReason_ = ending.reason;
    }
    return finish(ending.status);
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
    if (!startAt_.live() && !startAt_.endAt(pc_->machine.now())) {
        char end[32];
        std::snprintf(end, sizeof end, "%.3f", double(pc_->machine.now()) / double(pc::kSecond));
        report("--start-at " + secondsText(double(startAt_.at()) / double(pc::kSecond)) + ": the run ended at " + end +
               " s of virtual time, before that moment");
    } else if (tracer_ && !pc_->machine.tracer()) {
        pc_->machine.setTracer(tracer_.get());
    }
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
        if (!wav_->finish(startAt_.fromMoment(pc_->machine.now()), err)) report(err);
    }
    if (presentLog_) {
        FILE* log = presentLog_.release();
        if (std::ferror(log) || std::fclose(log) != 0) report("--present-log: writing '" + o_.presentLog + "' failed");
    }
    if (!ok && status == 0) status = kExitOutputMissing;
    return status;
}

}  // namespace

bool isRedirection(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode);
}

std::unique_ptr<HostSide> hostSide(Session& session) { return std::make_unique<HostRun>(session); }

}  // namespace host
