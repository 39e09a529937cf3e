/*
 * Turns the DOS kernel's last failed open into one line for the user, naming the file, the error
 * and the folder searched.
 */
#include "platform/host/run/messages.h"

#include <filesystem>

namespace host {

namespace {

const char* openErrorText(std::uint16_t error) {
    switch (error) {
        case pc::dos_error::kFileNotFound: return "no such file";
        case pc::dos_error::kPathNotFound: return "no such folder";
        case pc::dos_error::kAccessDenied: return "not readable";
        case pc::dos_error::kTooManyOpenFiles: return "too many open files";
        default: return "DOS error";
    }
}

}  // namespace

std::string failedOpenNote(const pc::DosKernel& dos, int status, const std::string& dir, bool dirGiven) {
    const auto& failed = dos.lastFailedOpen();
    // A program may fail to open an optional file and still end well, so status 0 drops the note.
    if (status == 0 || failed.name.empty()) return {};
    std::string where;
    if (dir.empty()) {
        std::error_code ec;
        // With ec a current folder that cannot be read does not throw; "." is printed instead.
        const auto cwd = std::filesystem::current_path(ec);
        where = "the current folder '" + (ec ? std::string(".") : cwd.string()) + "' (no --dir)";
    } else if (dirGiven) {
        where = "--dir '" + dir + "'";
    } else {
        where = "the installed data folder '" + dir + "' (no --dir)";
    }
    return "DOS could not open '" + failed.name + "' (" + openErrorText(failed.error) + ") in " + where +
           "; --dir names the folder that holds the program's files";
}

}  // namespace host
