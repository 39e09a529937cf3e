// DOS file names on a host folder: a name given to DOS is looked up inside the
// current directory only, component by component and case-insensitively, and
// opened beneath a handle of that directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/dos/int21.h"

namespace pc {

struct DosPath {
    std::filesystem::path host;  // the file, when error is 0
    std::uint16_t error = 0;
};

// Finds the regular file that `name` names inside `folder`. Components are
// separated by '\' or '/'; "." stays and ".." goes up, but never above
// `folder`. Drive letters, absolute names, wildcards and characters DOS does
// not allow give "file not found"; a missing folder on the way "path not
// found"; a folder where a file is expected "access denied". The result lies
// inside `folder` after symbolic links are followed.
// It names the file only: what is opened is decided by openDosName.
DosPath resolveDosName(const std::filesystem::path& folder, std::string_view name);

// How a name is kept beneath the folder when it is opened.
enum class Confinement {
    kBeneath,        // openat2 with RESOLVE_BENEATH (links that stay inside are followed); else a walk
    kComponentWalk,  // one component at a time, O_NOFOLLOW: no symbolic link is followed
};

struct DosOpen {
    int fd = -1;  // the caller's to close, when error is 0
    std::uint16_t error = 0;
};

// Opens the regular file `name` names beneath the open directory `folderFd`,
// with the same names and errors as resolveDosName, without a window between
// a check and the open: every component is resolved by the kernel beneath the
// handle, the file is opened read-only and non-blocking, and only a regular
// file (fstat on the opened handle) is accepted.
DosOpen openDosName(int folderFd, std::string_view name, Confinement how = Confinement::kBeneath);

}  // namespace pc
