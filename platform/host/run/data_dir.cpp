/*
 * Derives the data folder from the running executable's own path, so the current directory plays
 * no part.
 */
#include "platform/host/run/data_dir.h"

#include <filesystem>

#ifndef DEMO_DATA_FROM_BIN
#define DEMO_DATA_FROM_BIN "../share/korvex-demo"
#endif

namespace host {

std::string installedDataDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // With the default, /opt/x/bin/app gives /opt/x/share/korvex-demo; the ".." is folded as text.
    const fs::path dir = (exe.parent_path() / DEMO_DATA_FROM_BIN).lexically_normal();
    if (!fs::is_directory(dir, ec)) return {};
    return dir.string();
}

}  // namespace host
