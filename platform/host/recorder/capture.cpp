/*
 * Runs one recording at a time: recorder_ is set while a file is being written, and toggle()
 * chooses between stop() and start() by it. start() fills a copy of the base settings and opens
 * the recorder through the module.
 */
#include "platform/host/recorder/capture.h"

#include <cstdio>
#include <filesystem>

#include "platform/host/recorder/record_host.h"

namespace host {

Capture::Capture(const RecordSettings& base, std::string dir, std::string prefix)
    : base_(base), dir_(std::move(dir)), prefix_(std::move(prefix)) {}

Capture::~Capture() = default;

bool Capture::start(const std::string& path, pc::Ticks origin, std::string& error) {
    RecordSettings s = base_;
    s.path = path;
    s.origin = origin;
    const RecordHost* module = recordHost(error);
    if (!module) return false;
    recorder_ = module->open(s, error);
    return bool(recorder_);
}

bool Capture::toggle(pc::Ticks now, std::string& message) {
    namespace fs = std::filesystem;
    if (recorder_) {
        // Copied first, since stop() destroys the recorder that holds it.
        const std::string path = recorder_->path();
        std::string error;
        if (!stop(now, error)) {
            message = error;
            return false;
        }
        message = "recorded " + path;
        return true;
    }
    std::error_code ec;
    fs::create_directories(dir_, ec);
    fs::path path;
    // Numbers go up from 0001 and skip files that exist, so earlier recordings are not
    // overwritten.
    do {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%04u.mp4", prefix_.c_str(), ++counter_);
        path = fs::path(dir_) / name;
    } while (fs::exists(path, ec));
    if (!start(path.string(), now, message)) return false;
    message = "recording " + path.string();
    return true;
}

bool Capture::stop(pc::Ticks end, std::string& error) {
    if (!recorder_) return true;
    const bool ok = recorder_->finish(end, error);
    // Dropped even when finishing failed, so that the next toggle() starts a new file.
    recorder_.reset();
    return ok;
}

}  // namespace host
