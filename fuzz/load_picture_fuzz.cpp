// libFuzzer target for the intro's picture loader: any file ends in a loaded
// picture or a stop with run-time error 201, and the loader gives back its
// work block and its file either way it returns. A small decoder here says
// which: a load that completes gives exactly its halves, anything else is
// exactly the 201 stop.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "intro/load_picture.h"
#include "intro/pictures.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/runtime/runtime.h"

namespace {

constexpr const char* kName = "pic.dat";

// One PC for the whole process: the loader touches only the heap, the halves
// and the DOS files, and those are put back after every input.
struct Fixture {
    std::filesystem::path dir;
    std::unique_ptr<pc::Pc> machine;
    std::unique_ptr<dos::Bind> bind;
    pc::FarPtr work;  // where the loader's work block lands
    std::uint32_t freeBytes = 0;

    Fixture() {
        char pattern[] = "/tmp/load-picture-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir = pattern;
        pc::PcSettings s;
        s.dir = dir.string();
        s.mouse = false;
        s.player = false;
        machine = std::make_unique<pc::Pc>(s);
        machine->hostStdout = [](std::string_view) {};
        bind = std::make_unique<dos::Bind>(machine->machine);
        intro::PicTop = rtl::GetMem(intro::kHalfSize);
        intro::PicBottom = rtl::GetMem(intro::kHalfSize);
        work = rtl::GetMem(intro::kWorkBlockSize);
        rtl::FreeMem(work, intro::kWorkBlockSize);
        freeBytes = rtl::MemAvail();
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The file as the loader must read it: both halves, or nothing for a stop.
// The header (128 bytes) and the palette (768) frame a body of at most 65535
// bytes, of which the first 64000 are read; each token is a pixel below C0h
// or a run of (token - C0h) pixels of the next byte's colour; a token or a
// colour past the bytes read, or a run past the end of a half, is a stop.
struct Halves {
    std::vector<std::uint8_t> top, bottom;
};

std::optional<Halves> reference(const std::uint8_t* data, std::size_t size) {
    if (size < 896 || size - 896 > 65535) return std::nullopt;
    const std::size_t available = std::min<std::size_t>(size - 896, intro::kWorkBlockSize);
    const std::uint8_t* body = data + 128;
    std::size_t s = 0;
    auto half = [&](std::vector<std::uint8_t>& out) {
        out.assign(intro::kHalfSize, 0);
        std::size_t d = 0;
        while (d < intro::kHalfSize) {
            if (s >= available) return false;
            const std::uint8_t token = body[s++];
            if (token < 0xC0) {
                out[d++] = token;
                continue;
            }
            if (s >= available) return false;
            const std::uint8_t colour = body[s++];
            const std::size_t n = token - 0xC0u;
            if (d + n > intro::kHalfSize) return false;
            std::memset(out.data() + d, colour, n);
            d += n;
        }
        return true;
    };
    Halves h;
    if (!half(h.top) || !half(h.bottom)) return std::nullopt;
    return h;
}

std::vector<std::uint8_t> copyOut(pc::Machine& m, pc::FarPtr at) {
    std::vector<std::uint8_t> bytes(intro::kHalfSize);
    m.copyOut(bytes.data(), at, bytes.size());
    return bytes;
}

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "load_picture_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& f = fixture();
    {
        std::ofstream out(f.dir / kName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    bool stopped = false;
    try {
        intro::LoadPicture(kName);
    } catch (const pc::ProgramExit& e) {
        if (e.status != rtl::kRangeError) fault("a stop other than 201");
        stopped = true;
    }
    if (f.machine->dosKernel.openFiles() != 0) fault("the file was left open");
    const std::optional<Halves> expected = reference(data, size);
    if (stopped && expected) fault("a stop where the reference loads the picture");
    if (!stopped && !expected) fault("a load where the reference stops");
    if (expected && (copyOut(f.machine->machine, intro::PicTop) != expected->top ||
                     copyOut(f.machine->machine, intro::PicBottom) != expected->bottom))
        fault("the halves differ from the reference");
    if (stopped && rtl::MemAvail() != f.freeBytes) {
        // A stop ends the program where it stands; put the work block back for the next input.
        rtl::FreeMem(f.work, intro::kWorkBlockSize);
    }
    if (rtl::MemAvail() != f.freeBytes) fault("the heap did not come back");
    return 0;
}
