#include "platform/dos/dos_names.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace pc {

namespace {

namespace fs = std::filesystem;

char fold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return fold(x) == fold(y);
           });
}

// Characters that never appear in a DOS name component.
bool allowedInName(unsigned char c) {
    if (c < 0x20 || c == 0x7F) return false;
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
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (entry == name) {
            out = dir / entry;
            return true;
        }
        if (sameName(entry, name)) matches.push_back(std::move(entry));
    }
    if (matches.empty()) return false;
    std::sort(matches.begin(), matches.end());
    out = dir / matches.front();
    return true;
}

bool isInside(const fs::path& folder, const fs::path& p) {
    auto f = folder.begin(), q = p.begin();
    for (; f != folder.end(); ++f, ++q) {
        if (f->empty()) continue;  // a trailing separator
        if (q == p.end() || *f != *q) return false;
    }
    return true;
}

}  // namespace

DosPath resolveDosName(const fs::path& folder, std::string_view name) {
    if (name.empty() || name.find(':') != std::string_view::npos) return {{}, dos_error::kFileNotFound};
    if (name.front() == '\\' || name.front() == '/') return {{}, dos_error::kFileNotFound};

    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '\\' || name[i] == '/') {
            parts.push_back(name.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    // The components left after "." and "..", each checked.
    std::vector<std::string_view> path;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part.empty()) return {{}, last ? dos_error::kFileNotFound : dos_error::kPathNotFound};
        if (part == ".") {
            if (last) return {{}, dos_error::kAccessDenied};
            continue;
        }
        if (part == "..") {
            if (path.empty() || last) return {{}, dos_error::kFileNotFound};
            path.pop_back();
            continue;
        }
        if (std::all_of(part.begin(), part.end(), [](char c) { return c == '.'; }))
            return {{}, dos_error::kFileNotFound};
        if (!std::all_of(part.begin(), part.end(), [](char c) { return allowedInName(static_cast<unsigned char>(c)); }))
            return {{}, dos_error::kFileNotFound};
        path.push_back(part);
    }
    if (path.empty()) return {{}, dos_error::kFileNotFound};

    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec) return {{}, dos_error::kPathNotFound};
    fs::path at = root;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const bool last = i + 1 == path.size();
        fs::path next;
        if (!findEntry(at, path[i], next)) return {{}, last ? dos_error::kFileNotFound : dos_error::kPathNotFound};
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

}  // namespace pc
