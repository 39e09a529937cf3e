// The files and folders a run writes, checked before the run: each writable,
// none the same file as an input, as a file the program reads through DOS,
// or as another output.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace host {

class OutputPaths {
public:
    // `dosDir`: the DOS current directory; `inputs`: host files the run reads;
    // `dosFiles`: the names the program opens in the DOS current directory.
    OutputPaths(std::filesystem::path dosDir, std::vector<std::filesystem::path> inputs,
                std::vector<std::string> dosFiles = {});

    // Checks a file the run will write (and `option` names in messages);
    // false with a one-line message.
    bool addFile(const std::string& option, const std::string& path, std::string& error);
    // Checks, or creates, a folder the run will write files into.
    bool addFolder(const std::string& option, const std::string& path, std::string& error);

private:
    struct Entry {
        std::string option;
        std::filesystem::path path;  // normalised
    };
    bool dosCanRead(const std::filesystem::path& file) const;

    std::filesystem::path dosDir_;
    std::vector<std::filesystem::path> inputs_;
    std::vector<std::string> dosFiles_;
    std::vector<Entry> files_;
};

// The same file: one identity (device and inode) when both exist, else the
// same normalised path.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace host
