/*
 * Serves INT 21h for the emulated program: a handler takes its arguments from the registers, works
 * on host files and the machine's memory, and answers in the same registers, with carry and an
 * error code in AX on failure. Handles index a table of open files; the low ones stand for the
 * standard devices and have no entry there. Files are opened for reading alone, relative to one
 * host folder. Console text goes out through INT 10h and to the host's sinks. Memory is a map from
 * segment to length, and the gaps between its entries are the free space.
 */
#include "platform/dos/dos_kernel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/int21.h"

namespace pc {

namespace {

constexpr std::uint16_t kStdin = 0, kStdout = 1, kStderr = 2, kStdprn = 4;  // 3 is the auxiliary device
// The longest ASCIIZ name DOS reads, terminator included.
constexpr int kMaxName = 256;
constexpr std::uint8_t kTeletypeColour = 0x07;

// AX is overwritten but BX is kept, which allocate and resize use to return a size along with the
// error.
void fail(Regs& r, std::uint16_t error) {
    r.ax = error;
    r.setCarry(true);
}

void succeed(Regs& r) { r.setCarry(false); }

}  // namespace

void DosKernel::HostConsolePort::out8(std::uint16_t, std::uint8_t value) {
    const char c = char(value);
    if (out_) out_(std::string_view(&c, 1));
}

DosKernel::DosKernel(Machine& machine, const Config& config, const Sink& out)
    : machine_(machine),
      config_(config),
      out_(out),
      consolePort_(out) {
    config_.memoryParagraphs = std::min<std::uint32_t>(config_.memoryParagraphs, kMemoryEnd - kMemoryStart);
    if (config_.dir.empty()) config_.dir = ".";
    // The table keeps this size; a null entry is a free handle.
    files_.resize(kMaxHandles);
    machine_.setVector(int21::kInterrupt, machine_.installService(kEntry, [this](Machine&, Regs& r) { service(r); }));
    machine_.mapPorts(kHostConsolePort, kHostConsolePort, &consolePort_);
}

DosKernel::~DosKernel() {
    files_.clear();
    if (folderFd_ >= 0) ::close(folderFd_);
}

// A File owns its descriptor, so resetting its table entry, or dropping it on an error path in
// open, closes it.
DosKernel::File::~File() {
    if (fd >= 0) ::close(fd);
}

// Opened at first use and then kept. After a failure the value stays negative, so the next call
// tries again.
int DosKernel::folder() {
    if (folderFd_ < 0) folderFd_ = ::open(config_.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return folderFd_;
}

int DosKernel::openFiles() const {
    return int(std::count_if(files_.begin(), files_.end(), [](const auto& f) { return f != nullptr; }));
}

// The file and memory handlers set or clear carry; character output, the vector calls and the
// version leave it alone. Exit leaves by an exception, so nothing returns to the program.
void DosKernel::service(Regs& r) {
    switch (r.ah()) {
        case int21::kCharacterOutput: {
            const char c = char(r.dl());
            if (config_.stdoutIsConsole) toConsole(std::string_view(&c, 1));
            if (out_) out_(std::string_view(&c, 1));
            r.setAl(std::uint8_t(c));
            break;
        }
        case int21::kSetVector:
            machine_.setVector(r.al(), FarPtr{r.ds, r.dx});
            break;
        case int21::kVersion:  // DOS 5.0
            r.ax = 0x0005;
            r.bx = 0;
            r.cx = 0;
            break;
        case int21::kGetVector: {
            const FarPtr v = machine_.vector(r.al());
            r.es = v.seg;
            r.bx = v.off;
            break;
        }
        case int21::kOpen:
            // The note has to be taken now, while AX holds the error and DS:DX still points at the
            // name.
            open(r);
            if (r.carry()) noteFailedOpen(r);
            break;
        case int21::kClose: close(r); break;
        case int21::kRead: read(r); break;
        case int21::kWrite: write(r); break;
        case int21::kSeek: seek(r); break;
        case int21::kAllocate: allocate(r); break;
        case int21::kFree: release(r); break;
        case int21::kResize: resize(r); break;
        case int21::kExit: throw ProgramExit{r.al()};
        default: fail(r, dos_error::kInvalidFunction); break;
    }
}

// Null for a handle that is out of range or not open, and also for the standard devices, so
// callers deal with those first.
DosKernel::File* DosKernel::file(std::uint16_t handle) {
    return handle < files_.size() ? files_[handle].get() : nullptr;
}

void DosKernel::open(Regs& r) {
    if ((r.al() & 0x07) > 2) return fail(r, dos_error::kInvalidAccess);
    // The files of this DOS are read-only.
    if ((r.al() & 0x07) != 0) return fail(r, dos_error::kAccessDenied);
    std::string name;
    for (int i = 0;; ++i) {
        // The terminator must be among the first 256 bytes, so the longest name is 255 characters.
        if (i == kMaxName) return fail(r, dos_error::kPathNotFound);
        const char c = char(machine_.rawRead8((FarPtr{r.ds, r.dx} + i).linear()));
        if (c == '\0') break;
        name.push_back(c);
    }
    // With the table full, handle ends at kMaxHandles, but that is reported after the open, so a
    // missing file gives its own error even then.
    std::uint16_t handle = kFirstFileHandle;
    while (handle < kMaxHandles && files_[handle]) ++handle;
    const DosOpen opened = openDosName(folder(), name, confinement_);
    if (opened.error) return fail(r, opened.error);
    // From here f owns the descriptor, and the error returns below close it.
    auto f = std::make_unique<File>();
    f->fd = opened.fd;
    if (handle == kMaxHandles) return fail(r, dos_error::kTooManyOpenFiles);
    struct stat st {};
    if (fstat(f->fd, &st) != 0 || st.st_size < 0) return fail(r, dos_error::kAccessDenied);
    // DOS file sizes are 32 bits.
    f->size = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(st.st_size), 0xFFFFFFFFu));
    files_[handle] = std::move(f);
    r.ax = handle;
    succeed(r);
}

// Reads the name again, cut at 256 characters when no terminator is found. A later failure
// replaces the note.
void DosKernel::noteFailedOpen(const Regs& r) {
    std::string name;
    for (int i = 0; i < kMaxName; ++i) {
        const char c = char(machine_.rawRead8((FarPtr{r.ds, r.dx} + i).linear()));
        if (c == '\0') break;
        name.push_back(c);
    }
    lastFailedOpen_ = {name, r.ax};
}

// Closing a standard device succeeds without doing anything, so it can still be written to.
void DosKernel::close(Regs& r) {
    if (r.bx < kFirstFileHandle) {
        if (r.bx > kStdprn) return fail(r, dos_error::kInvalidHandle);
        return succeed(r);
    }
    if (!file(r.bx)) return fail(r, dos_error::kInvalidHandle);
    files_[r.bx].reset();
    succeed(r);
}

// Reading at the end of the file is no error, just a count of 0: with size 100, position 90 and CX
// = 20, AX is 10, and the next read gives 0.
void DosKernel::read(Regs& r) {
    if (r.bx < kFirstFileHandle) {
        if (r.bx > kStdprn) return fail(r, dos_error::kInvalidHandle);
        r.ax = 0;  // the standard devices have no input here
        return succeed(r);
    }
    File* f = file(r.bx);
    if (!f) return fail(r, dos_error::kInvalidHandle);
    // seek allows a position past the end, where the unsigned subtraction would wrap to a huge
    // count.
    const std::uint32_t left = f->position < f->size ? f->size - f->position : 0;
    const std::uint16_t want = std::uint16_t(std::min<std::uint32_t>(r.cx, left));
    std::vector<char> data(want);
    std::uint16_t got = 0;
    // pread may deliver less than asked, so it is repeated until want is reached. It takes its
    // offset from position and does not use the descriptor's own.
    while (got < want) {
        const ssize_t n = pread(f->fd, data.data() + got, want - got, off_t(f->position) + got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the file grew shorter, or a read error: what came is what is read
        got = std::uint16_t(got + n);
    }
    // Offsets wrap inside the buffer's segment.
    const FarPtr buffer{r.ds, r.dx};
    for (std::uint16_t i = 0; i < got; ++i) machine_.rawWrite8((buffer + i).linear(), std::uint8_t(data[i]));
    f->position += got;
    r.ax = got;
    succeed(r);
}

// Each byte becomes a teletype call, 'A' being AX = 0E41h, with fresh registers so that the
// program's own stay untouched.
void DosKernel::toConsole(std::string_view bytes) {
    for (char c : bytes) {
        Regs t;
        t.ax = std::uint16_t(0x0E00 | std::uint8_t(c));
        t.bx = kTeletypeColour;
        machine_.intr(0x10, t);
    }
}

// Open files are refused because they are read-only; writes to the devices report all CX bytes as
// written.
void DosKernel::write(Regs& r) {
    if (r.bx >= kFirstFileHandle) {
        if (!file(r.bx)) return fail(r, dos_error::kInvalidHandle);
        return fail(r, dos_error::kAccessDenied);
    }
    if (r.bx > kStdprn) return fail(r, dos_error::kInvalidHandle);
    std::string bytes(r.cx, '\0');
    const FarPtr buffer{r.ds, r.dx};
    // DX = FFF0h with CX = 10h just fits and is read as one run; with CX = 20h the last 16 bytes
    // come from offset 0 of the segment, so they are fetched singly.
    if (std::uint32_t(r.dx) + r.cx <= 0x10000u) {  // offsets wrap inside the segment
        machine_.rawReadRun(buffer.linear(), reinterpret_cast<std::uint8_t*>(bytes.data()), r.cx);
    } else {
        for (std::uint16_t i = 0; i < r.cx; ++i) bytes[i] = char(machine_.rawRead8((buffer + i).linear()));
    }
    switch (r.bx) {
        case kStdout:
            if (config_.stdoutIsConsole) toConsole(bytes);
            if (out_) out_(bytes);
            break;
        case kStdin:
        case kStderr:
            toConsole(bytes);
            if (hostStderr) hostStderr(bytes);
            break;
        default:  // AUX and PRN: nothing is attached
            break;
    }
    r.ax = r.cx;
    succeed(r);
}

void DosKernel::seek(Regs& r) {
    if (r.al() > 2) return fail(r, dos_error::kInvalidFunction);
    if (r.bx < kFirstFileHandle) {
        if (r.bx > kStdprn) return fail(r, dos_error::kInvalidHandle);
        r.ax = r.dx = 0;
        return succeed(r);
    }
    File* f = file(r.bx);
    if (!f) return fail(r, dos_error::kInvalidHandle);
    // CX:DX is a signed distance: FFFFh:FFF6h is -10, which from the end of a 100-byte file gives
    // 90. The 64-bit sum cannot overflow before the range check.
    const std::int64_t delta = std::int32_t(std::uint32_t(r.cx) << 16 | r.dx);
    const std::int64_t base = r.al() == 0 ? 0 : r.al() == 1 ? std::int64_t(f->position) : std::int64_t(f->size);
    const std::int64_t to = base + delta;
    if (to < 0 || to > 0xFFFFFFFF) return fail(r, dos_error::kSeekError);
    f->position = std::uint32_t(to);
    r.ax = std::uint16_t(f->position);
    r.dx = std::uint16_t(f->position >> 16);
    succeed(r);
}

// ---- Memory: blocks of paragraphs in the program's area, kept here.

std::uint32_t DosKernel::freeAfter(std::uint16_t seg) const {
    // upper_bound skips a block that starts at seg itself, so its own paragraphs count as room:
    // from 1000h with the next block at 1800h the result is 800h.
    const std::uint32_t end = kMemoryStart + config_.memoryParagraphs;
    auto next = blocks_.upper_bound(seg);
    const std::uint32_t limit = next == blocks_.end() ? end : next->first;
    return limit > seg ? limit - seg : 0;
}

// Walks the gaps in address order. The first of equal gaps wins, and with no gap both the result
// and at are 0.
std::uint32_t DosKernel::largestFree(std::uint16_t& at) const {
    std::uint32_t best = 0;
    at = 0;
    std::uint32_t cursor = kMemoryStart;
    auto consider = [&](std::uint32_t from, std::uint32_t to) {
        if (to > from && to - from > best) {
            best = to - from;
            at = std::uint16_t(from);
        }
    };
    for (const auto& [seg, paras] : blocks_) {
        consider(cursor, seg);
        cursor = std::uint32_t(seg) + paras;
    }
    consider(cursor, kMemoryStart + config_.memoryParagraphs);
    return best;
}

// The sum of all gaps, so it can exceed what a single allocation gets.
std::uint32_t DosKernel::freeParagraphs() const {
    std::uint32_t used = 0;
    for (const auto& b : blocks_) used += b.second;
    return config_.memoryParagraphs - used;
}

void DosKernel::allocate(Regs& r) {
    // First fit, lowest address first.
    std::uint32_t cursor = kMemoryStart;
    const std::uint32_t end = kMemoryStart + config_.memoryParagraphs;
    // The loop makes one more pass at end() to try the gap after the last block. A request for 0
    // paragraphs fits nowhere and ends in the error below.
    for (auto it = blocks_.begin();; ++it) {
        const std::uint32_t limit = it == blocks_.end() ? end : it->first;
        if (r.bx > 0 && limit >= cursor + r.bx) {
            blocks_.emplace(std::uint16_t(cursor), r.bx);
            r.ax = std::uint16_t(cursor);
            return succeed(r);
        }
        if (it == blocks_.end()) break;
        cursor = std::uint32_t(it->first) + it->second;
    }
    std::uint16_t at;
    // BX returns the largest gap, so a program can ask for too much to learn what is available.
    r.bx = std::uint16_t(largestFree(at));
    fail(r, dos_error::kInsufficientMemory);
}

// ES must be the exact start of a block. As gaps are not stored, the freed space joins its
// neighbours by itself.
void DosKernel::release(Regs& r) {
    auto it = blocks_.find(r.es);
    if (it == blocks_.end()) return fail(r, dos_error::kInvalidBlock);
    blocks_.erase(it);
    succeed(r);
}

// Blocks grow in place and are never moved. If the room is too small, the block keeps its size and
// BX returns the room; a size of 0 frees the block.
void DosKernel::resize(Regs& r) {
    auto it = blocks_.find(r.es);
    if (it == blocks_.end()) return fail(r, dos_error::kInvalidBlock);
    const std::uint32_t room = freeAfter(r.es);
    if (r.bx > room) {
        r.bx = std::uint16_t(room);
        return fail(r, dos_error::kInsufficientMemory);
    }
    if (r.bx == 0) {
        blocks_.erase(it);
    } else {
        it->second = r.bx;
    }
    succeed(r);
}

}  // namespace pc
