// The recorder module's entry point.
#include "platform/host/recorder/record_host.h"

extern "C" __attribute__((visibility("default"))) const host::RecordHost* demo_record_host() {
    static const host::RecordHost entry{&host::Recorder::open};
    return &entry;
}
