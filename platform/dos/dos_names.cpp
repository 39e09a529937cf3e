/*
 * Turns a DOS name into a host path or into an open descriptor. Both routes first split and check
 * the name with parseDosName, then match each remaining component against the real directory
 * entries, ignoring ASCII case. resolveDosName works on paths and canonicalises each step to see
 * that it still lies under the root, while openDosName works on descriptors and lets the open call
 * itself enforce the confinement. Failures come back as DOS codes: as a rule, trouble at the last
 * component reads as a missing file and trouble before it as a missing path.
 */
#include "platform/dos/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace pc {

namespace {

namespace fs = std::filesystem;

// Folds ASCII letters alone, whatever the locale, so bytes above 0x7F have to match exactly.
char fold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return fold(x) == fold(y);
           });
}

// Characters that never appear in a DOS name component.
bool allowedInName(unsigned char c) {
    if (c < 0x20 || c == 0x7F) return false;
    // The two separators are absent from this list because parseDosName has already split the name
    // on them.
    for (char bad : std::string_view("\"*+,:;<=>?[]|")) {
        if (c == static_cast<unsigned char>(bad)) return false;
    }
    return true;
}

// The entry of `dir` whose name matches `name` case-insensitively: the exact
// spelling first, else the first in byte order.
bool findEntry(const fs::path& dir, std::string_view name, fs::path& out) {
    std::error_code ec;
    std::vector<std::string> matches;
    // Errors go to `ec` instead of being thrown: an unreadable folder ends the loop, and matches
    // gathered up to then still count.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (entry == name) {
            out = dir / entry;
            return true;
        }
        if (sameName(entry, name)) matches.push_back(std::move(entry));
    }
    if (matches.empty()) return false;
    // Directory order is arbitrary, so sorting makes the choice repeatable: asked for "readme"
    // with "Readme" and "README" present, it takes "README", since 'E' sorts before 'e'.
    std::sort(matches.begin(), matches.end());
    out = dir / matches.front();
    return true;
}

// Compares whole components, so /data/ab is not inside /data/a, as a string prefix test would
// claim. The test is purely lexical, so both paths must already be canonical. The folder counts as
// inside itself.
bool isInside(const fs::path& folder, const fs::path& p) {
    auto f = folder.begin(), q = p.begin();
    for (; f != folder.end(); ++f, ++q) {
        if (f->empty()) continue;  // a trailing separator
        if (q == p.end() || *f != *q) return false;
    }
    return true;
}

// The components of a DOS name after "." and "..", each checked; 0 or the error.
std::uint16_t parseDosName(std::string_view name, std::vector<std::string_view>& path) {
    if (name.empty() || name.find(':') != std::string_view::npos) return dos_error::kFileNotFound;
    if (name.front() == '\\' || name.front() == '/') return dos_error::kFileNotFound;

    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    // Runs one step past the end so that the final part is pushed too. A trailing separator
    // therefore yields an empty last part, which is refused below. The parts are views into
    // `name`, which must outlive `path`.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '\\' || name[i] == '/') {
            parts.push_back(name.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part.empty()) return last ? dos_error::kFileNotFound : dos_error::kPathNotFound;
        if (part == ".") {
            if (last) return dos_error::kAccessDenied;
            continue;
        }
        if (part == "..") {
            // An empty `path` means ".." would climb above the starting folder. Otherwise it drops
            // the previous component without looking it up: "X\..\A.TXT" leaves just "A.TXT",
            // whether or not X exists.
            if (path.empty() || last) return dos_error::kFileNotFound;
            path.pop_back();
            continue;
        }
        // "." and ".." are handled above, so this catches runs of three dots or more.
        if (std::all_of(part.begin(), part.end(), [](char c) { return c == '.'; })) return dos_error::kFileNotFound;
        if (!std::all_of(part.begin(), part.end(), [](char c) { return allowedInName(static_cast<unsigned char>(c)); }))
            return dos_error::kFileNotFound;
        path.push_back(part);
    }
    return path.empty() ? dos_error::kFileNotFound : 0;
}

// findEntry on an open directory: the entry's spelling in `out`.
bool findEntryAt(int dirFd, std::string_view name, std::string& out) {
    // Opens the folder anew because a duplicated descriptor would share its read position with
    // `dirFd`, and closedir also closes the descriptor it was given.
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return false;
    }
    std::vector<std::string> matches;
    bool exact = false;
    while (const dirent* e = readdir(d)) {
        const std::string_view entry(e->d_name);
        if (entry == "." || entry == "..") continue;
        if (entry == name) {
            exact = true;
            break;
        }
        if (sameName(entry, name)) matches.emplace_back(entry);
    }
    closedir(d);
    if (exact) {
        // Copies from `name`, which has the same spelling, because the directory entry's memory is
        // gone after closedir.
        out = std::string(name);
        return true;
    }
    if (matches.empty()) return false;
    out = *std::min_element(matches.begin(), matches.end());
    return true;
}

// openat2 beneath `root`; -1 with errno, ENOSYS when the kernel (or the
// system the build is for) has none.
int openBeneath(int root, const std::string& path, int flags) {
#if defined(__linux__) && defined(SYS_openat2) && defined(RESOLVE_BENEATH)
    // Zeroed first because the kernel rejects unknown bits in this structure.
    open_how how{};
    how.flags = std::uint64_t(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd;
    // Under RESOLVE_BENEATH the kernel answers EAGAIN when a rename during the lookup leaves it
    // unable to rule out an escape through "..", so the call is repeated.
    do {
        fd = syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EAGAIN);
    return int(fd);
#else
    (void)root, (void)path, (void)flags;
    errno = ENOSYS;
    return -1;
#endif
}

// The DOS error of a failed open of component `last` or of one before it.
std::uint16_t openError(int err, bool last) {
    // Something used as a folder is not one, which is a path error at whichever position it shows
    // up.
    if (err == ENOTDIR) return dos_error::kPathNotFound;
    if (err == EACCES || err == EPERM) return last ? dos_error::kAccessDenied : dos_error::kPathNotFound;
    // Missing, outside the folder (EXDEV), a link not followed (ELOOP), and the rest.
    return last ? dos_error::kFileNotFound : dos_error::kPathNotFound;
}

// Owns one descriptor. Move assignment swaps, so the descriptor held before is closed when the
// temporary on the right is destroyed; openDosName relies on this to drop each parent folder as it
// descends.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

}  // namespace

DosPath resolveDosName(const fs::path& folder, std::string_view name) {
    std::vector<std::string_view> path;
    if (const std::uint16_t error = parseDosName(name, path)) return {{}, error};

    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec) return {{}, dos_error::kPathNotFound};
    fs::path at = root;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const bool last = i + 1 == path.size();
        fs::path next;
        if (!findEntry(at, path[i], next)) return {{}, last ? dos_error::kFileNotFound : dos_error::kPathNotFound};
        // Follows symbolic links, so a link that sits inside the folder but leads out of it fails
        // the isInside test.
        const fs::path real = fs::canonical(next, ec);
        if (ec || !isInside(root, real)) return {{}, last ? dos_error::kFileNotFound : dos_error::kPathNotFound};
        const fs::file_status st = fs::status(real, ec);
        if (ec) return {{}, last ? dos_error::kFileNotFound : dos_error::kPathNotFound};
        if (!last) {
            if (!fs::is_directory(st)) return {{}, dos_error::kPathNotFound};
        } else if (fs::is_directory(st)) {
            return {{}, dos_error::kAccessDenied};
        } else if (!fs::is_regular_file(st)) {
            return {{}, dos_error::kAccessDenied};
        }
        at = real;
    }
    return {at, 0};
}

DosOpen openDosName(int folderFd, std::string_view name, Confinement how) {
    std::vector<std::string_view> path;
    if (const std::uint16_t error = parseDosName(name, path)) return {-1, error};
    if (folderFd < 0) return {-1, dos_error::kPathNotFound};
    // Shared by all calls. It goes from false to true and never back, and guards no other data, so
    // relaxed order is enough: a stale read costs one more failed system call.
    static std::atomic<bool> noOpenat2{false};
    bool beneath = how == Confinement::kBeneath && !noOpenat2.load(std::memory_order_relaxed);

    Fd dir;         // the folder of the component, when it is not the DOS folder itself
    std::string rel;  // the components so far, from the DOS folder, as the host spells them
    Fd file;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const bool last = i + 1 == path.size();
        const int at = dir.fd >= 0 ? dir.fd : folderFd;
        std::string entry;
        if (!findEntryAt(at, path[i], entry)) return {-1, last ? dos_error::kFileNotFound : dos_error::kPathNotFound};
        // The beneath route resolves from `folderFd` each time, so links are judged against the
        // DOS folder, not the subfolder: SUB\A.TXT opens "sub", then "sub/a.txt".
        rel += (rel.empty() ? "" : "/") + entry;
        // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
        // terminal from becoming the controlling one.
        const int flags = O_RDONLY | O_CLOEXEC | (last ? O_NONBLOCK | O_NOCTTY : O_DIRECTORY);
        int fd = -1;
        if (beneath) {
            fd = openBeneath(folderFd, rel, flags);
            // No openat2 in this kernel (or a filter that forbids it): the walk, from now on.
            if (fd < 0 && (errno == ENOSYS || (errno == EPERM && i == 0))) {
                noOpenat2.store(true, std::memory_order_relaxed);
                beneath = false;
            }
        }
        // O_NOFOLLOW covers just the final component of a path, so the walk passes a single entry
        // relative to its parent's descriptor.
        if (!beneath) fd = openat(at, entry.c_str(), flags | O_NOFOLLOW);
        if (fd < 0) return {-1, openError(errno, last)};
        (last ? file : dir) = Fd(fd);
    }
    struct stat st {};
    // A folder as the last component opens without error and is turned away here.
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return {-1, dos_error::kAccessDenied};
    return {file.release(), 0};
}

}  // namespace pc
