// The recorder (FFmpeg's libraries) is a module of its own, loaded only when a
// run records a video: a run that does not loads none of FFmpeg's libraries,
// nor the display libraries they bring.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/recorder/recorder.h"

namespace host {

// What the module offers.
struct RecordHost {
    std::unique_ptr<Recorder> (*open)(const RecordSettings& settings, std::string& error);
};

// Loads the module once; nullptr with the reason when it cannot be loaded.
const RecordHost* recordHost(std::string& error);

// The paths the module may be loaded from (existing or not).
std::vector<std::string> recordModuleFiles();

}  // namespace host

// The module's one entry point.
extern "C" const host::RecordHost* demo_record_host();
