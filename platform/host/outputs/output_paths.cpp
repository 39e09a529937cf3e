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

fs::path normalised(const fs::path& p) {
    std::error_code ec;
    fs::path n = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? fs::absolute(p, ec).lexically_normal() : n;
}

bool beneath(const fs::path& file, const fs::path& folder) {
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty() && std::next(d) == folder.end()) break;  // a trailing separator
        if (f == file.end() || *f != *d) return false;
    }
    return f != file.end();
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
    for (const fs::path& part : relative)
        if (!dosName(part.string())) return false;
    for (const std::string& name : dosFiles_) {
        if (sameDosName(relative.generic_string(), name)) return true;
        const pc::DosPath found = pc::resolveDosName(dosDir_, name);
        if (found.error == 0 && sameFile(file, found.host)) return true;
    }
    return false;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return normalised(a) == normalised(b);
}

OutputPaths::OutputPaths(fs::path dosDir, std::vector<fs::path> inputs, std::vector<std::string> dosFiles)
    : dosDir_(normalised(dosDir.empty() ? fs::path(".") : dosDir)),
      inputs_(std::move(inputs)),
      dosFiles_(std::move(dosFiles)) {}

bool OutputPaths::addFile(const std::string& option, const std::string& path, std::string& error) {
    const std::string what = option + ": " + inQuotes(path);
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        error = what + " is a folder, not a file";
        return false;
    }
    // Devices and pipes (/dev/null, a FIFO) are no one's input and take any number of writers.
    const bool plain = !exists || S_ISREG(st.st_mode);
    const fs::path n = normalised(path);
    if (plain) {
        for (const fs::path& input : inputs_) {
            if (sameFile(path, input)) {
                error = what + " is also an input (" + inQuotes(input) + "): it would be destroyed";
                return false;
            }
        }
        if (dosCanRead(n)) {
            error = what + " is a file the program reads in the DOS folder " + inQuotes(dosDir_) + " (--dir): write it elsewhere";
            return false;
        }
        for (const Entry& e : files_) {
            if (sameFile(path, e.path) || n == e.path) {
                error = what + " is also the output of " + e.option;
                return false;
            }
        }
    }
    if (exists ? ::access(path.c_str(), W_OK) != 0 : ::access(n.parent_path().c_str(), W_OK) != 0) {
        error = what + ": cannot write: " + std::strerror(errno);
        return false;
    }
    files_.push_back({option, n});
    return true;
}

bool OutputPaths::addFolder(const std::string& option, const std::string& path, std::string& error) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (!fs::is_directory(path) || ::access(path.c_str(), W_OK) != 0) {
        error = option + ": cannot write into " + inQuotes(path) + (ec ? ": " + ec.message() : std::string());
        return false;
    }
    return true;
}

}  // namespace host
