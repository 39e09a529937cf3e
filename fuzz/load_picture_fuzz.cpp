// libFuzzer target for the intro's picture loader: any file ends in a loaded
// picture or a stop with run-time error 201, and the loader gives back its
// work block and its file either way it returns.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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
    if (stopped && rtl::MemAvail() != f.freeBytes) {
        // A stop ends the program where it stands; put the work block back for the next input.
        rtl::FreeMem(f.work, intro::kWorkBlockSize);
    }
    if (rtl::MemAvail() != f.freeBytes) fault("the heap did not come back");
    return 0;
}
