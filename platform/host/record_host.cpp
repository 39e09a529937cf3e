/*
 * Loads the recorder module at the first call and keeps the outcome: later calls get the same
 * host, or the same reason without another try.
 */
#include "platform/host/record_host.h"

#include "platform/host/module_loader.h"

namespace host {

const RecordHost* recordHost(std::string& error) {
    static const RecordHost* host = nullptr;
    static std::string why;
    if (host) return host;
    if (!why.empty()) {
        error = why;
        return nullptr;
    }
    std::string reason;
    if (void* f = loadModule(DEMO_RECORD_MODULE_NAME, DEMO_RECORD_MODULE_PATH, "demo_record_host", reason)) {
        if ((host = reinterpret_cast<const RecordHost* (*)()>(f)())) return host;
        reason = "its entry gave nothing";
    }
    // Never empty, so it also marks that loading has failed.
    why = "the recorder cannot be loaded (" + reason + ")";
    error = why;
    return nullptr;
}

}  // namespace host
