// Files as tests read them back.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// The whole file, byte for byte; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A folder of one test's own under /tmp, removed with what it holds when the
// test ends: ctest runs tests side by side, and one must never empty
// another's folder while it writes there. `path` is empty when none could be
// made.
struct ScratchFolder {
    explicit ScratchFolder(const std::string& name) {
        std::string templ = "/tmp/" + name + "-XXXXXX";
        if (mkdtemp(templ.data())) path = templ;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::filesystem::path path;
};

}  // namespace testsupport
