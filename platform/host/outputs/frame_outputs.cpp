/*
 * Hands each frame to the outputs that are switched on and gathers what goes wrong, so that finish
 * can report it all at once. open comes first, then the frames in order, then finish. frameStart_
 * carries the end of one frame over as the start of the next, which tells the stills and the video
 * how long a picture stood on screen.
 */
#include "platform/host/outputs/frame_outputs.h"

#include <cerrno>
#include <cstring>

#include "platform/host/outputs/frame_log.h"

namespace host {

bool FrameOutputs::open(const Options& o, const std::string& programName, std::string& error) {
    stills_ = Stills(o.screenshots, o.viewShots, o.viewWidth, o.viewHeight);
    frameLogFile_ = o.frameLog;
    if (!o.frameLog.empty()) {
        frameLog_.reset(std::fopen(o.frameLog.c_str(), "w"));
        if (!frameLog_) {
            error = "--frame-log: cannot write '" + o.frameLog + "': " + std::strerror(errno);
            return false;
        }
    }
    // Built even when no video is asked for, as capture() returns a reference to it; start runs
    // only when o.record names a file.
    RecordSettings base;
    base.width = o.viewWidth;
    base.height = o.viewHeight;
    base.quality = o.recordQuality;
    capture_ = std::make_unique<Capture>(base, o.captureDir.empty() ? "." : o.captureDir, programName);
    const pc::Ticks origin = o.startAt ? ticksOfSeconds(*o.startAt) : 0;
    if (!o.record.empty() && !capture_->start(o.record, origin, error)) return false;
    return true;
}

void FrameOutputs::onFrame(const pc::Frame& f) {
    frames_ = f.number + 1;
    // On screen from the end of the frame before until its own end.
    const pc::Ticks start = frameStart_;
    frameStart_ = f.end;
    if (frameLog_) {
        const std::string line = frameLogLine(f, hasher_(f));
        // A failed write does not stop the run. The first errno is kept, as later failures may
        // have other reasons, and finish reports it.
        if (std::fwrite(line.data(), 1, line.size(), frameLog_.get()) != line.size() && !frameLogErrno_)
            frameLogErrno_ = errno;
    }
    if (!stills_.empty()) stills_.frame(f, start, faults_);
    if (!sheetFile_.empty()) sheet_.offer(f);
    if (capture_) capture_->frame(f, start);
}

// The stills get the frame's true start, so a time anywhere within it matches, but the video
// counts the picture from `at`. The log and the sheet take nothing here.
void FrameOutputs::onMoment(const pc::Frame& f, pc::Ticks at) {
    frames_ = f.number + 1;
    const pc::Ticks start = frameStart_;
    frameStart_ = f.end;
    if (!stills_.empty()) stills_.frame(f, start, faults_);
    if (capture_) {
        pc::Frame first = f;
        first.changed = true;  // the video's first picture
        capture_->frame(first, at);
    }
}

bool FrameOutputs::finish(const std::uint8_t* picture, int width, int height, pc::Ticks now, bool textScreen,
                          const Report& report) {
    std::vector<std::string> faults = std::move(faults_);
    faults_.clear();
    stills_.end(picture, width, height, now, faults);
    if (picture && !sheetFile_.empty()) {
        sheet_.take(picture, width, height, now, textScreen);
        std::string err;
        if (!sheet_.save(sheetFile_, err)) faults.push_back("--contact-sheet: " + err);
    }
    if (capture_) {
        std::string err;
        if (!capture_->stop(now, err)) faults.push_back(err);
    }
    // Buffered bytes may fail only when flushed or closed, so the file leaves its unique_ptr,
    // which would drop fclose's result.
    if (frameLog_) {
        FILE* log = frameLog_.release();
        if (std::fflush(log) != 0 && !frameLogErrno_) frameLogErrno_ = errno;
        const bool failed = std::ferror(log) != 0;
        if (std::fclose(log) != 0 && !frameLogErrno_) frameLogErrno_ = errno;
        if (failed || frameLogErrno_)
            faults.push_back("--frame-log: writing '" + frameLogFile_ + "' failed" +
                             (frameLogErrno_ ? std::string(": ") + std::strerror(frameLogErrno_) : ""));
    }
    for (const std::string& fault : faults) report(fault);
    return faults.empty();
}

}  // namespace host
