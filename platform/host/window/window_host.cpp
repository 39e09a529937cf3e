/*
 * Passes the window module's name and path to the shared loader, to get its function table or list
 * its candidate files.
 */
#include "platform/host/window/window_host.h"

#include "platform/host/modules/module_loader.h"

namespace host {

const WindowHost* windowHost(std::string& error) {
    return moduleHost<WindowHost>(DEMO_WINDOW_MODULE_NAME, DEMO_WINDOW_MODULE_PATH, "demo_window_host", "the window module", error);
}

std::vector<std::string> windowModuleFiles() { return moduleCandidates(DEMO_WINDOW_MODULE_NAME, DEMO_WINDOW_MODULE_PATH); }

}  // namespace host
