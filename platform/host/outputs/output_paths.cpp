/*
 * Checks each output before the run writes to it, so that a bad path ends in a message and not in
 * a lost file. The constructor records where the inputs, the DOS files and the data folder's files
 * really are; addFile then compares each new output with them and with the outputs accepted before
 * it. Files that exist are compared by device and inode, which sees through links, and those still
 * to be created by their resolved path. The answers hold for the moment of the check, and addFile
 * itself creates nothing.
 */
#include "platform/host/outputs/output_paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos_names.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// Resolves links in the part of the path that exists and keeps the rest, so a path still to be
// created can be compared too. If that fails, the path is only tidied as text.
fs::path normalised(const fs::path& p) {
    std::error_code ec;
    fs::path n = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? fs::absolute(p, ec).lexically_normal() : n;
}

// Compares whole components, so /data2/x is not beneath /data. The folder itself is not beneath
// itself: something of `file` must be left over, as c is for /a/b/c and /a/b.
bool beneath(const fs::path& file, const fs::path& folder) {
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty() && std::next(d) == folder.end()) break;  // a trailing separator
        if (f == file.end() || *f != *d) return false;
    }
    return f != file.end();
}

// An empty folder holds nothing; without that test, every path would count as beneath it and no
// output could be written when there is no data folder.
bool inside(const fs::path& file, const fs::path& folder) {
    return !folder.empty() && (file == folder || beneath(file, folder));
}

// A file that exists and one that does not are never the same. For two new files the path decides,
// which works because landing resolves the folder of each.
bool sameLanding(const Landing& a, const Landing& b) {
    if (a.exists && b.exists) return a.dev == b.dev && a.ino == b.ino;
    return !a.exists && !b.exists && a.path == b.path;
}

// A name DOS can give: up to eight characters, a point and up to three more.
bool dosName(std::string_view name) {
    const auto point = name.find('.');
    const std::string_view base = name.substr(0, point);
    const std::string_view ext = point == std::string_view::npos ? std::string_view() : name.substr(point + 1);
    auto allowed = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'()-@^_`{}~", c);
        });
    };
    // README.TXT passes; README.TEXT fails on its extension of four, .CFG on its empty base and
    // README. on its point with nothing after it.
    return !base.empty() && base.size() <= 8 && ext.size() <= 3 && ext.find('.') == std::string_view::npos &&
           allowed(base) && allowed(ext) && (point == std::string_view::npos || !ext.empty());
}

bool sameDosName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::string inQuotes(const fs::path& p) {
    std::string quoted(1, '\'');
    quoted += p.string();
    quoted += '\'';
    return quoted;
}

}  // namespace

// Whether the file is one the program reads through DOS, under its own name
// or one DOS takes for it (DOS names ignore case). Other files in the DOS
// folder, such as the outputs of an earlier run, may be written.
bool OutputPaths::dosCanRead(const fs::path& file) const {
    if (!beneath(file, dosDir_)) return false;
    const fs::path relative = file.lexically_relative(dosDir_);
    // Each folder on the way needs a DOS name as well, not just the file.
    for (const fs::path& part : relative)
        if (!dosName(part.string())) return false;
    for (const std::string& name : dosFiles_)
        if (sameDosName(relative.generic_string(), name)) return true;
    return false;
}

// Finds the file an open for writing would reach, without opening it. A new file is no error:
// `exists` stays false, `error` stays 0 and `path` tells where it would be made.
Landing landing(const fs::path& given) {
    Landing l;
    std::error_code ec;
    fs::path p = fs::absolute(given, ec);
    if (ec) {
        l.error = ec.value();
        return l;
    }
    // The kernel follows a link to a file that exists (also /proc's links to
    // pipes); a dangling one is followed here, as O_CREAT follows it.
    for (int links = 0; links < 40; ++links) {
        struct stat st;
        if (::stat(p.c_str(), &st) == 0) {
            l.exists = true;
            l.dev = st.st_dev;
            l.ino = st.st_ino;
            l.mode = st.st_mode;
            const fs::path c = fs::canonical(p, ec);
            l.path = ec ? p.lexically_normal() : c;
            return l;
        }
        l.path = p.lexically_normal();
        // ENOENT may mean a new file or a dangling link, which the steps below tell apart. Other
        // errors, such as a folder that may not be searched, are final.
        if (errno != ENOENT) {
            l.error = errno;
            return l;
        }
        // The folder must exist already. Resolving its links gives a new file one path however it
        // is spelled.
        const fs::path folder = fs::canonical(p.parent_path(), ec);
        if (ec) {
            l.error = ec.value();
            return l;
        }
        const fs::path here = folder / p.filename();
        l.path = here;
        struct stat ls;
        if (p.filename().empty() || ::lstat(here.c_str(), &ls) != 0 || !S_ISLNK(ls.st_mode)) return l;
        const fs::path target = fs::read_symlink(here, ec);
        if (ec) {
            l.error = ec.value();
            return l;
        }
        // A relative target counts from the link's own folder: /tmp/a pointing to b/c leads to
        // /tmp/b/c.
        p = target.is_absolute() ? target : folder / target;
    }
    // A ring of links already fails in stat above; this ends a chain that is merely too long.
    l.error = ELOOP;
    return l;
}

OutputPaths::OutputPaths(fs::path dosDir, std::vector<fs::path> inputs, std::vector<std::string> dosFiles,
                         fs::path dataDir)
    : dosDir_(normalised(dosDir.empty() ? fs::path(".") : dosDir)), dosFiles_(std::move(dosFiles)) {
    std::error_code ec;
    // canonical needs the folder to exist; if it fails, normalised still gives a path to compare
    // with. With no data folder, ec stays clear and dataDir_ empty.
    if (!dataDir.empty()) dataDir_ = fs::canonical(dataDir, ec);
    if (ec) dataDir_ = normalised(dataDir);
    // The data folder's files by identity as well: a hard link to one
    // elsewhere is the shipped file.
    if (!dataDir_.empty()) {
        for (auto it = fs::recursive_directory_iterator(dataDir_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_regular_file(ec)) dataFiles_.push_back(landing(it->path()));
        }
    }
    for (const fs::path& input : inputs) inputs_.push_back({input, landing(input)});
    // The files DOS finds for the program's names, compared by identity too:
    // a link to one elsewhere, under any name, is the same file.
    for (const std::string& name : dosFiles_) {
        // Names DOS does not find are left out here, but dosCanRead still refuses them by name.
        const pc::DosPath found = pc::resolveDosName(dosDir_, name);
        if (found.error == 0) dosInputs_.push_back(landing(found.host));
    }
}

bool OutputPaths::addFile(const std::string& option, const std::string& path, std::string& error) {
    const std::string what = option + ": " + inQuotes(path);
    const Landing at = landing(path);
    if (at.error) {
        error = what + ": cannot write: " + std::strerror(at.error);
        return false;
    }
    if (at.exists && S_ISDIR(at.mode)) {
        error = what + " is a folder, not a file";
        return false;
    }
    const bool dataFile = std::any_of(dataFiles_.begin(), dataFiles_.end(),
                                      [&](const Landing& in) { return at.exists && sameLanding(at, in); });
    if (dataFile || inside(at.path, dataDir_)) {
        error = what + (inside(at.path, dataDir_) ? " is in" : " is a link to a file of") +
                " the program's data folder " + inQuotes(dataDir_) + ": write it elsewhere";
        return false;
    }
    // Character devices (/dev/null, a terminal) are no one's input and take
    // any number of writers; a pipe takes one.
    if (!(at.exists && S_ISCHR(at.mode))) {
        for (const auto& [input, in] : inputs_) {
            // An output that does not exist yet cannot overwrite an input, hence the test of
            // at.exists.
            if (at.exists && sameLanding(at, in)) {
                error = what + " is also an input (" + inQuotes(input) + "): it would be destroyed";
                return false;
            }
        }
        if (dosCanRead(at.path)) {
            error = what + " is a file the program reads in the DOS folder " + inQuotes(dosDir_) +
                    " (--dir): write it elsewhere";
            return false;
        }
        for (const Landing& in : dosInputs_) {
            if (at.exists && sameLanding(at, in)) {
                error = what + " is the same file as " + inQuotes(in.path) +
                        ", which the program reads in the DOS folder (--dir): write it elsewhere";
                return false;
            }
        }
        // Catches new files too: out.png and ./out.png, neither there yet, have the same landing
        // path.
        for (const Entry& e : files_) {
            if (sameLanding(at, e.at)) {
                error = what + " is also the output of " + e.option;
                return false;
            }
        }
    }
    // An existing file must itself be writable; a new one needs a writable folder. That folder
    // comes from at.path, since a dangling link creates its target elsewhere.
    if (at.exists ? ::access(path.c_str(), W_OK) != 0 : ::access(at.path.parent_path().c_str(), W_OK) != 0) {
        error = what + ": cannot write: " + std::strerror(errno);
        return false;
    }
    // Kept only once all checks have passed, so a refused output does not block a later one.
    files_.push_back({option, at});
    return true;
}

// Finds only outputs that existed when addFile checked them, as a new file had no identity to
// record then.
std::string OutputPaths::outputOn(int fd) const {
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISCHR(st.st_mode)) return {};
    for (const Entry& e : files_)
        if (e.at.exists && e.at.dev == st.st_dev && e.at.ino == st.st_ino) return e.option;
    return {};
}

bool OutputPaths::inDataFolder(const std::string& path) const { return inside(normalised(path), dataDir_); }

bool OutputPaths::addFolder(const std::string& option, const std::string& path, std::string& error) {
    const std::string what = option + ": " + inQuotes(path);
    // Tested before the folder is made, so that nothing is created in the data folder.
    if (inside(normalised(path), dataDir_)) {
        error = what + " is in the program's data folder " + inQuotes(dataDir_) + ": write elsewhere";
        return false;
    }
    std::error_code ec;
    fs::create_directories(path, ec);
    // This decides, not the result of create_directories, which is also false when the folder was
    // there already.
    if (!fs::is_directory(path)) {
        error = what + ": cannot make the folder: " + (ec ? ec.message() : std::string("a file is in the way"));
        return false;
    }
    if (::access(path.c_str(), W_OK) != 0) {
        error = what + ": cannot write into it: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace host
