/*
 * Saves chosen frames of a run as PNG files, picked by number, by time or as the last screen.
 * frame looks at the frames in order, and end settles what is left once the run is over. `done`
 * marks a shot as dealt with, whether saved or failed, so that no shot is handled twice.
 */
#include "platform/host/outputs/stills.h"

#include <cmath>
#include <cstdio>

#include "platform/host/view/png.h"
#include "platform/host/view/view_image.h"

namespace host {

Stills::Stills(const std::vector<Screenshot>& native, const std::vector<Screenshot>& view, int viewWidth,
               int viewHeight)
    : viewWidth_(viewWidth), viewHeight_(viewHeight) {
    for (const auto& s : native) shots_.push_back({s, false, false});
    for (const auto& s : view) shots_.push_back({s, true, false});
}

void Stills::save(Shot& s, const std::uint8_t* rgb, int width, int height, std::vector<std::string>& errors) {
    // Set before writing, so a shot that fails is reported once and not tried again with the next
    // frame.
    s.done = true;
    if (!rgb) return;
    std::string error;
    const bool ok = s.view ? writeViewPng(s.select.file, rgb, width, height, viewWidth_, viewHeight_, error)
                           : writePng(s.select.file, rgb, width, height, error);
    if (!ok) errors.push_back(std::string(s.view ? "--view-shot " : "--screenshot ") + s.select.given + ": " + error);
}

void Stills::frame(const pc::Frame& f, pc::Ticks start, std::vector<std::string>& errors) {
    frames_ = f.number + 1;
    for (Shot& s : shots_) {
        if (s.done || s.select.last) continue;
        // Frame numbers only grow, so one already passed cannot come any more.
        if (!s.select.at && s.select.frame < f.number) {  // before the output began (--start-at)
            char text[200];
            std::snprintf(text, sizeof text, "%s %llu:%s: frame %llu came before --start-at",
                          s.view ? "--view-shot" : "--screenshot", static_cast<unsigned long long>(s.select.frame),
                          s.select.file.c_str(), static_cast<unsigned long long>(s.select.frame));
            errors.push_back(text);
            s.done = true;
            continue;
        }
        // A frame owns its start but not its end: with frames from 1.00 to 1.02 s and from 1.02 to
        // 1.04 s, a shot at 1.02 s takes the second.
        const bool pick = s.select.at ? start <= ticksOfSeconds(*s.select.at) && ticksOfSeconds(*s.select.at) < f.end
                                      : s.select.frame == f.number;
        if (pick) save(s, f.rgb, f.width, f.height, errors);
    }
}

// Shots by time count too, as theirs may fall after the last whole frame.
bool Stills::wantsEnd() const {
    for (const Shot& s : shots_)
        if (!s.done && (s.select.last || s.select.at)) return true;
    return false;
}

void Stills::end(const std::uint8_t* rgb, int width, int height, pc::Ticks now, std::vector<std::string>& errors) {
    for (Shot& s : shots_) {
        if (s.done) continue;
        const std::string what = std::string(s.view ? "--view-shot " : "--screenshot ") + s.select.given;
        // If the last frame ended at 9.98 s and the run at 10.00 s, a shot at 9.99 s gets the
        // final screen.
        if (s.select.last || (s.select.at && ticksOfSeconds(*s.select.at) <= now)) {
            save(s, rgb, width, height, errors);
            continue;
        }
        char text[160];
        if (s.select.at) {
            std::snprintf(text, sizeof text, ": the run ended at %.3f s, before that time",
                          double(now) / double(pc::kSecond));
        } else {
            std::snprintf(text, sizeof text, ": the run ended after %llu frames; frame %llu never came",
                          static_cast<unsigned long long>(frames_), static_cast<unsigned long long>(s.select.frame));
        }
        errors.push_back(what + text);
        s.done = true;
    }
}

}  // namespace host
