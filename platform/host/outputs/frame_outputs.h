// The run's per-frame outputs in one place: the frame log, the stills
// (screenshots and view shots), the contact sheet and the video. Each emulated
// frame reaches them through onFrame; the screen as it stands at the end
// through finish.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/frame.h"
#include "platform/host/options/options.h"
#include "platform/host/outputs/contact_sheet.h"
#include "platform/host/outputs/frame_hash.h"
#include "platform/host/outputs/stills.h"
#include "platform/host/recorder/capture.h"

namespace host {

class FrameOutputs {
public:
    using Report = std::function<void(const std::string& message)>;

    // Opens the frame log and the video (paths are checked already); false with a message.
    bool open(const Options& o, const std::string& programName, std::string& error);
    // Where the contact sheet goes; empty: none.
    void setContactSheet(const std::string& file) { sheetFile_ = file; }

    // Whether any output takes frames.
    bool wantsFrames() const {
        return frameLog_ || !stills_.empty() || !sheetFile_.empty() || (capture_ && capture_->active());
    }
    // Whether finish needs the screen as it stands at the end.
    bool wantsLastPicture() const { return stills_.wantsEnd() || !sheetFile_.empty(); }

    // One emulated frame, for every output that takes it.
    void onFrame(const pc::Frame& f);
    // Before the outputs begin (--start-at): a frame that ended unseen, and
    // the frame on screen at the moment `at` (for the stills, and for the
    // video from `at` on).
    void held(pc::Ticks end) { frameStart_ = end; }
    void onMoment(const pc::Frame& f, pc::Ticks at);
    // The video: sound for it, and the window's record key.
    Capture& capture() { return *capture_; }
    // Virtual time the next frame goes on screen (the end of the last one).
    pc::Ticks nextFrameStart() const { return frameStart_; }

    // Writes what waits for the end (the 'last' and late stills, the contact
    // sheet), names stills of frames the run never reached, completes the frame
    // log and the video; `picture` is the final screen (may be null when
    // !wantsLastPicture()), `now` the run's end, `textScreen` whether the card
    // shows text. False when any output is missing or incomplete; each fault reported.
    bool finish(const std::uint8_t* picture, int width, int height, pc::Ticks now, bool textScreen,
                const Report& report);

    std::uint64_t frames() const { return frames_; }

private:
    std::unique_ptr<FILE, int (*)(FILE*)> frameLog_{nullptr, &std::fclose};
    std::string frameLogFile_;
    int frameLogErrno_ = 0;  // the first failed write's reason
    FrameHasher hasher_;
    Stills stills_{{}, {}, 0, 0};
    std::string sheetFile_;
    ContactSheet sheet_;
    std::unique_ptr<Capture> capture_;
    pc::Ticks frameStart_ = 0;
    std::uint64_t frames_ = 0;          // frames seen
    std::vector<std::string> faults_;   // seen during the run, reported at finish
};

}  // namespace host
