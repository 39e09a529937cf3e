// The run's per-frame outputs in one place: the frame log, the screenshots and
// the contact sheet. Each emulated frame reaches them through onFrame; the
// screen as it stands at the end through finish.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/contact_sheet.h"
#include "platform/host/options.h"
#include "platform/vga/vga.h"

namespace host {

class FrameOutputs {
public:
    using Report = std::function<void(const std::string& message)>;

    // Opens the frame log (paths are checked already); false with a message.
    bool open(const std::string& frameLog, const std::vector<Screenshot>& screenshots, std::string& error);
    // Where the contact sheet goes; empty: none.
    void setContactSheet(const std::string& file) { sheetFile_ = file; }

    // Whether any output takes frames, and whether the frame log needs their hash.
    bool wantsFrames() const { return frameLog_ || !shots_.empty() || !lastShots_.empty() || !sheetFile_.empty(); }
    bool wantsHash() const { return bool(frameLog_); }
    // Whether finish needs the screen as it stands at the end.
    bool wantsLastPicture() const { return !lastShots_.empty() || !sheetFile_.empty(); }

    // One emulated frame, for every output that takes it.
    void onFrame(const pc::Frame& f);

    // Writes what waits for the end (the 'last' screenshots, the contact sheet),
    // names screenshots of frames the run never reached and completes the frame
    // log; `picture` is the final screen (may be null when !wantsLastPicture()).
    // False when any output is missing or incomplete; each fault reported.
    bool finish(const std::uint8_t* picture, int width, int height, const Report& report);

    std::uint64_t frames() const { return frames_; }

private:
    std::unique_ptr<FILE, int (*)(FILE*)> frameLog_{nullptr, &std::fclose};
    std::string frameLogFile_;
    std::multimap<std::uint64_t, std::string> shots_;  // by frame number
    std::vector<std::string> lastShots_;
    std::string sheetFile_;
    ContactSheet sheet_;
    std::uint64_t frames_ = 0;          // frames seen
    std::vector<std::string> faults_;   // seen during the run, reported at finish
};

}  // namespace host
