/*
 * Gives the shared module loader the recorder's name, path and entry point, to load it or to list
 * where it may lie.
 */
#include "platform/host/recorder/record_host.h"

#include "platform/host/modules/module_loader.h"

namespace host {

const RecordHost* recordHost(std::string& error) {
    return moduleHost<RecordHost>(DEMO_RECORD_MODULE_NAME, DEMO_RECORD_MODULE_PATH, "demo_record_host", "the recorder", error);
}

std::vector<std::string> recordModuleFiles() { return moduleCandidates(DEMO_RECORD_MODULE_NAME, DEMO_RECORD_MODULE_PATH); }

}  // namespace host
