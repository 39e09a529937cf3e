// DOS as the programs reach it through INT 21h: read-only files in a host
// folder (the current directory, opened once and every file beneath that
// handle), the program's memory, standard output and
// error, program exit. Also the host console port: bytes written to port E9h
// reach the host's standard output, the way run-time code echoes the console.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/machine.h"

namespace pc {

class DosKernel {
public:
    using Sink = std::function<void(std::string_view)>;

    struct Config {
        std::filesystem::path dir = ".";     // the current directory
        std::uint32_t memoryParagraphs = 0;  // free memory from kMemoryStart on
        bool stdoutIsConsole = true;         // else redirected: host only, drawn nowhere
    };

    // Where the INT 21h entry lies (the DOS kernel's code segment).
    static constexpr FarPtr kEntry{segment::kDosKernel, 0x0100};
    // The program's memory: paragraphs kMemoryStart up to at most kMemoryEnd.
    static constexpr std::uint16_t kMemoryStart = segment::kProgramMemory;
    static constexpr std::uint16_t kMemoryEnd = segment::kConventionalEnd;
    static constexpr std::uint16_t kHostConsolePort = 0xE9;
    // Handles 0-4 are the standard devices; files get 5 up to kMaxHandles - 1.
    static constexpr std::uint16_t kFirstFileHandle = 5;
    static constexpr std::uint16_t kMaxHandles = 20;

    // `out` is read at each use, so its owner may replace it later.
    DosKernel(Machine& machine, const Config& config, const Sink& out);
    DosKernel(const DosKernel&) = delete;
    DosKernel& operator=(const DosKernel&) = delete;
    ~DosKernel();

    // INT 21h.
    void service(Regs& r);

    // Standard error, DOS's console always: drawn, and sent here (the host's
    // sink; none: drawn only).
    Sink hostStderr;

    // For tests and hosts.
    int openFiles() const;
    std::uint32_t freeParagraphs() const;
    const Config& config() const { return config_; }
    // The last open that failed: the name as the program gave it, and the DOS
    // error; an empty name when none failed.
    struct FailedOpen {
        std::string name;
        std::uint16_t error = 0;
    };
    const FailedOpen& lastFailedOpen() const { return lastFailedOpen_; }
    void setConfinement(Confinement how) { confinement_ = how; }

private:
    struct File {
        int fd = -1;  // read through this handle only, never reopened by name
        std::uint32_t size = 0;
        std::uint32_t position = 0;
        ~File();
    };
    class HostConsolePort final : public PortDevice {
    public:
        explicit HostConsolePort(const Sink& out) : out_(out) {}
        std::uint8_t in8(std::uint16_t) override { return 0xE9; }
        void out8(std::uint16_t, std::uint8_t value) override;
        Ticks nextChange(std::uint16_t, Ticks) override { return kNever; }

    private:
        const Sink& out_;
    };

    void open(Regs& r);
    void noteFailedOpen(const Regs& r);
    void close(Regs& r);
    void read(Regs& r);
    void write(Regs& r);
    void seek(Regs& r);
    void allocate(Regs& r);
    void release(Regs& r);
    void resize(Regs& r);
    void toConsole(std::string_view bytes);
    File* file(std::uint16_t handle);
    std::uint32_t largestFree(std::uint16_t& at) const;
    std::uint32_t freeAfter(std::uint16_t seg) const;
    int folder();

    Machine& machine_;
    Config config_;
    const Sink& out_;
    HostConsolePort consolePort_;
    std::vector<std::unique_ptr<File>> files_;
    int folderFd_ = -1;  // the current directory, opened at the first file open
    Confinement confinement_ = Confinement::kBeneath;
    std::map<std::uint16_t, std::uint16_t> blocks_;  // segment -> paragraphs
    FailedOpen lastFailedOpen_;
};

}  // namespace pc
