/*
 * Gives a test a directory of its own: the constructor wipes leftovers of an earlier run, write
 * fills it, and the destructor deletes it through the error_code overload, so a failed delete
 * doesn't throw.
 */
#include "fixture.h"

#include <fstream>

namespace rtltest {

Folder::Folder(const std::string& name)
    : path(std::filesystem::path(DEMO_BINARY_DIR) / "tests-runtime" / name) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

Folder::~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void Folder::write(const std::string& relative, const std::string& bytes) const {
    const auto file = path / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace rtltest
