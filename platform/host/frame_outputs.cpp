/*
 * Routes each frame to the log, to the screenshots asked for by number and to the contact sheet,
 * then settles the rest at the end. open must come first, since it sorts the requests into
 * numbered and last-picture ones. Write failures of numbered screenshots during the run are
 * stored, because the reporting callback arrives with finish.
 */
#include "platform/host/frame_outputs.h"

#include <cerrno>
#include <cstring>

#include "platform/host/frame_log.h"
#include "platform/host/png.h"

namespace host {

bool FrameOutputs::open(const std::string& frameLog, const std::vector<Screenshot>& screenshots,
                        std::string& error) {
    for (const Screenshot& s : screenshots) {
        if (s.last) {
            lastShots_.push_back(s.file);
        } else {
            // A multimap, so several files may ask for the same frame.
            shots_.emplace(s.frame, s.file);
        }
    }
    frameLogFile_ = frameLog;
    if (!frameLog.empty()) {
        frameLog_.reset(std::fopen(frameLog.c_str(), "w"));
        if (!frameLog_) {
            error = "--frame-log: cannot write '" + frameLog + "': " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

void FrameOutputs::onFrame(const pc::Frame& f) {
    // Frame numbers start at 0, so this is the count of frames seen, which finish compares with
    // the requested numbers.
    frames_ = f.number + 1;
    if (frameLog_) {
        const std::string line = frameLogLine(f);
        std::fwrite(line.data(), 1, line.size(), frameLog_.get());
    }
    auto range = shots_.equal_range(f.number);
    for (auto it = range.first; it != range.second; ++it) {
        std::string err;
        if (!writePng(it->second, f.rgb, f.width, f.height, err)) faults_.push_back(err);
    }
    if (!sheetFile_.empty()) sheet_.offer(f);
}

bool FrameOutputs::finish(const std::uint8_t* picture, int width, int height, const Report& report) {
    for (const std::string& fault : faults_) report(fault);
    bool ok = faults_.empty();
    faults_.clear();
    if (picture) {
        for (const auto& file : lastShots_) {
            std::string err;
            if (!writePng(file, picture, width, height, err)) {
                report(err);
                ok = false;
            }
        }
        if (!sheetFile_.empty()) {
            // Added whatever the sampling interval says, so the closing screen becomes the sheet's
            // last cell.
            sheet_.take(picture, width, height);
            std::string err;
            if (!sheet_.save(sheetFile_, err)) {
                report(err);
                ok = false;
            }
        }
    }
    for (const auto& [frame, file] : shots_) {
        // These were reached and handled in onFrame. After 300 frames, a request for 299 is
        // skipped here and one for 300 is reported.
        if (frame < frames_) continue;
        report("--screenshot " + std::to_string(frame) + ":" + file + ": the run ended after " +
               std::to_string(frames_) + " frames; frame " + std::to_string(frame) + " never came");
        ok = false;
    }
    if (frameLog_) {
        FILE* log = frameLog_.release();
        if (std::ferror(log) || std::fclose(log) != 0) {
            report("--frame-log: writing '" + frameLogFile_ + "' failed");
            ok = false;
        }
    }
    return ok;
}

}  // namespace host
