// The files and folders a run writes, checked before the run: each writable,
// none the same file as an input, as a file the program reads through DOS,
// as another output, or inside the installed data folder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace host {

// Where an open for writing lands: symbolic links followed as the open
// follows them, a dangling one to the file it would create.
struct Landing {
    std::filesystem::path path;  // absolute, its folder without links
    bool exists = false;
    dev_t dev = 0;  // identity, when it exists
    ino_t ino = 0;
    mode_t mode = 0;
    int error = 0;  // errno when the folder cannot be reached
};
Landing landing(const std::filesystem::path& path);

class OutputPaths {
public:
    // `dosDir`: the DOS current directory; `inputs`: host files the run reads;
    // `dosFiles`: the names the program opens in the DOS current directory;
    // `dataDir`: the installed data folder (empty when there is none), where
    // nothing is written.
    OutputPaths(std::filesystem::path dosDir, std::vector<std::filesystem::path> inputs,
                std::vector<std::string> dosFiles = {}, std::filesystem::path dataDir = {});

    // Checks a file the run will write (and `option` names in messages);
    // false with a one-line message.
    bool addFile(const std::string& option, const std::string& path, std::string& error);
    // Checks, or creates, a folder the run will write files into.
    bool addFolder(const std::string& option, const std::string& path, std::string& error);
    // The option of an output that is the file open as `fd` (a file or a
    // pipe, not a device), or empty: such as --wav /dev/stdout.
    std::string outputOn(int fd) const;
    // Whether `path` lies in the installed data folder.
    bool inDataFolder(const std::string& path) const;

private:
    struct Entry {
        std::string option;
        Landing at;
    };
    bool dosCanRead(const std::filesystem::path& file) const;

    std::filesystem::path dosDir_;
    std::filesystem::path dataDir_;
    std::vector<std::pair<std::filesystem::path, Landing>> inputs_;  // as given, and where each is
    std::vector<std::string> dosFiles_;
    std::vector<Landing> dosInputs_;  // the files DOS finds for dosFiles_ (path: where)
    std::vector<Landing> dataFiles_;  // the files of the data folder
    std::vector<Entry> files_;
};

}  // namespace host
