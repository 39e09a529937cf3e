// DOS files as the intro's run-time reaches them: open, size, read, close, and
// the names that must never leave the current directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "fixture.h"
#include "platform/runtime/files.h"

namespace {

using rtltest::Folder;
using rtltest::Machine;

constexpr pc::FarPtr kBuffer{0x3000, 0x0000};

pc::PcSettings inFolder(const Folder& f) {
    pc::PcSettings s;
    s.dir = f.path.string();
    return s;
}

std::string readAll(Machine& m, rtl::FileHandle h, std::uint16_t count) {
    const std::uint16_t got = rtl::FileRead(h, kBuffer, count);
    std::string s(got, '\0');
    m.pc->machine.copyOut(s.data(), kBuffer, got);
    return s;
}

TEST(Files, OpenSizeReadClose) {
    Folder f("open");
    f.write("KORVEX02.DAT", "0123456789");
    Machine m(inFolder(f));
    const rtl::FileHandle h = rtl::FileOpen("korvex02.dat");  // names match whatever their case
    ASSERT_NE(h, 0);
    EXPECT_EQ(readAll(m, h, 4), "0123");
    EXPECT_EQ(rtl::FileSize(h), 10);
    EXPECT_EQ(readAll(m, h, 100), "456789");  // the size query kept the position; a short read
    EXPECT_EQ(readAll(m, h, 100), "");
    rtl::FileClose(h);
    EXPECT_EQ(m.pc->dosKernel.openFiles(), 0);
}

TEST(Files, MissingFileGivesHandleZeroWhichReadsNothing) {
    Folder f("missing");
    Machine m(inFolder(f));
    const rtl::FileHandle h = rtl::FileOpen("korvex01.dat");
    EXPECT_EQ(h, 0);
    EXPECT_EQ(rtl::FileSize(h), 0);
    m.pc->machine.rawWrite8(kBuffer.linear(), 0x5A);
    EXPECT_EQ(rtl::FileRead(h, kBuffer, 128), 0);
    EXPECT_EQ(m.pc->machine.rawRead8(kBuffer.linear()), 0x5A);
    rtl::FileClose(h);
}

TEST(Files, EmptyAndOversizedFiles) {
    Folder f("sizes");
    f.write("empty.dat", "");
    f.write("big.dat", std::string(70000, 'x') + "end");
    Machine m(inFolder(f));
    const rtl::FileHandle empty = rtl::FileOpen("EMPTY.DAT");
    ASSERT_NE(empty, 0);
    EXPECT_EQ(rtl::FileSize(empty), 0);
    EXPECT_EQ(rtl::FileRead(empty, kBuffer, 10), 0);
    const rtl::FileHandle big = rtl::FileOpen("big.dat");
    ASSERT_NE(big, 0);
    EXPECT_EQ(rtl::FileSize(big), 70003);
    EXPECT_EQ(rtl::FileRead(big, kBuffer, 65535), 65535);
    EXPECT_EQ(readAll(m, big, 65535), std::string(70000 - 65535, 'x') + "end");
}

TEST(Files, SizesAndReadsOfHugeFiles) {
    // Sparse files of every size class a host can have: DOS sizes are 32 bits, larger ones stop at 4 GiB - 1.
    constexpr std::int64_t k2G = std::int64_t(1) << 31, k4G = std::int64_t(1) << 32;
    struct Case {
        std::int64_t size;
        std::int32_t dosSize;  // as FileSize gives it (a signed 32-bit value)
    };
    for (const Case& c : {Case{k2G - 1, INT32_MAX}, Case{k2G, INT32_MIN}, Case{k2G + 895, INT32_MIN + 895},
                          Case{k4G - 1, -1}, Case{k4G, -1}, Case{k4G + 896, -1}, Case{4 * k4G, -1}}) {
        SCOPED_TRACE(c.size);
        Folder f("huge");
        f.write("big.dat", "head");
        ASSERT_EQ(::truncate((f.path / "big.dat").c_str(), off_t(c.size)), 0);
        Machine m(inFolder(f));
        const rtl::FileHandle h = rtl::FileOpen("big.dat");
        ASSERT_NE(h, 0);
        EXPECT_EQ(rtl::FileSize(h), c.dosSize);
        EXPECT_EQ(readAll(m, h, 4), "head");
        // Three bytes before the end DOS sees: a short read, then nothing.
        pc::Regs r;
        r.ax = 0x4202;
        r.bx = h;
        r.cx = 0xFFFF;
        r.dx = std::uint16_t(-3);
        dos::intr(0x21, r);
        ASSERT_FALSE(r.carry());
        EXPECT_EQ(std::uint32_t(r.dx) << 16 | r.ax, std::uint32_t(c.dosSize) - 3);
        EXPECT_EQ(rtl::FileSize(h), c.dosSize) << "the size query keeps a position near the end";
        EXPECT_EQ(readAll(m, h, 100), std::string(3, '\0'));
        EXPECT_EQ(readAll(m, h, 100), "");
        rtl::FileClose(h);
    }
}

TEST(Files, ReadWrapsInsideTheBufferSegment) {
    Folder f("wrap");
    f.write("a", "abcd");
    Machine m(inFolder(f));
    const rtl::FileHandle h = rtl::FileOpen("a");
    EXPECT_EQ(rtl::FileRead(h, pc::FarPtr{0x3000, 0xFFFE}, 4), 4);
    EXPECT_EQ(m.pc->machine.rawRead8(0x3FFFE), 'a');
    EXPECT_EQ(m.pc->machine.rawRead8(0x3FFFF), 'b');
    EXPECT_EQ(m.pc->machine.rawRead8(0x30000), 'c');
    EXPECT_EQ(m.pc->machine.rawRead8(0x40000), 0);
}

TEST(Files, SubfoldersInsideTheDirectory) {
    Folder f("sub");
    f.write("Pics/Inner.dat", "in");
    Machine m(inFolder(f));
    for (const char* name : {"pics\\inner.dat", "PICS/INNER.DAT", ".\\pics\\..\\pics\\inner.dat"}) {
        const rtl::FileHandle h = rtl::FileOpen(name);
        EXPECT_NE(h, 0) << name;
        EXPECT_EQ(readAll(m, h, 10), "in") << name;
        rtl::FileClose(h);
    }
    EXPECT_EQ(rtl::FileOpen("pics"), 0);  // a folder is not a file
}

TEST(Files, NamesNeverLeaveTheDirectory) {
    Folder outer("confine");
    outer.write("secret.dat", "outside");
    outer.write("inside/a.dat", "inside");
    const std::filesystem::path dir = outer.path / "inside";
    std::filesystem::create_symlink(outer.path / "secret.dat", dir / "link.dat");
    std::filesystem::create_directory_symlink(outer.path, dir / "up");
    pc::PcSettings s;
    s.dir = dir.string();
    for (pc::Confinement how : {pc::Confinement::kBeneath, pc::Confinement::kComponentWalk}) {
    SCOPED_TRACE(how == pc::Confinement::kBeneath ? "beneath" : "walk");
    Machine m(s);
    m.pc->dosKernel.setConfinement(how);
    const std::string absolute = (outer.path / "secret.dat").string();
    const std::string names[] = {
        absolute,
        "/" + absolute.substr(1),
        "\\" + absolute.substr(1),
        "..\\secret.dat",
        "../secret.dat",
        "..",
        "...\\secret.dat",
        "a.dat\\..\\..\\secret.dat",
        "sub\\..\\..\\secret.dat",
        ".\\..\\secret.dat",
        "C:secret.dat",
        "c:\\secret.dat",
        "C:..\\secret.dat",
        "\\\\host\\share\\secret.dat",
        "link.dat",
        "up\\secret.dat",
        "up/inside/a.dat",
        "*.dat",
        "a?dat",
        "",
        ".",
        "\\",
        "a.dat\\",
        "a.dat\\\\",
        "a.dat:stream",
        std::string(255, 'a'),
        std::string(300, 'a') + "\\..\\..\\secret.dat",
        std::string("a.dat\x01", 6),
    };
    for (const std::string& name : names) {
        EXPECT_EQ(rtl::FileOpen(name), 0) << name;
    }
    EXPECT_EQ(m.pc->dosKernel.openFiles(), 0);
    // A name ends at its first NUL, as ASCIIZ does; this one is inside.
    EXPECT_NE(rtl::FileOpen(std::string("a.dat\0..\\..\\secret.dat", 22)), 0);
    }
}

TEST(Files, OnlyRegularFilesOpenAndNothingBlocks) {
    Folder f("kinds");
    f.write("a.dat", "abc");
    ASSERT_EQ(mkfifo((f.path / "pipe.dat").c_str(), 0600), 0);
    std::filesystem::create_symlink("a.dat", f.path / "same.dat");  // stays inside
    for (pc::Confinement how : {pc::Confinement::kBeneath, pc::Confinement::kComponentWalk}) {
        Machine m(inFolder(f));
        m.pc->dosKernel.setConfinement(how);
        EXPECT_EQ(rtl::FileOpen("pipe.dat"), 0) << "a FIFO is no file, and opening it does not wait for a writer";
        const rtl::FileHandle h = rtl::FileOpen("same.dat");
        if (how == pc::Confinement::kBeneath) {
            EXPECT_NE(h, 0) << "a link that stays inside is followed";
            EXPECT_EQ(readAll(m, h, 10), "abc");
        } else {
            EXPECT_EQ(h, 0) << "the walk follows no link";
        }
    }
}

TEST(Files, AFileSwappedForALinkOutsideIsNeverReadThrough) {
    // A thread swaps the file for a link to a file outside the folder and back,
    // as fast as it can, while the program opens and reads it.
    Folder outer("race");
    outer.write("secret.dat", "OUTSIDE!");
    outer.write("in/x.dat", "inside..");
    const std::filesystem::path dir = outer.path / "in";
    for (pc::Confinement how : {pc::Confinement::kBeneath, pc::Confinement::kComponentWalk}) {
        pc::PcSettings s;
        s.dir = dir.string();
        Machine m(s);
        m.pc->dosKernel.setConfinement(how);
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            const std::string file = (dir / "file.tmp").string(), link = (dir / "link.tmp").string(),
                              target = (dir / "x.dat").string();
            // Runs until the reader is done: a swapper that ended first would
            // leave the link in place and nothing to open.
            for (int i = 0; !stop.load(); ++i) {
                if (i % 2) {
                    std::filesystem::remove(link);
                    std::filesystem::create_symlink(outer.path / "secret.dat", link);
                    std::rename(link.c_str(), target.c_str());
                } else {
                    std::FILE* out = std::fopen(file.c_str(), "wb");
                    std::fputs("inside..", out);
                    std::fclose(out);
                    std::rename(file.c_str(), target.c_str());
                }
            }
        });
        int opened = 0;
        std::string leaked;
        // Bounded in count and in time, so a slow machine cannot stall the suite;
        // on one core the swapper is mostly caught while the link is in place
        // (writing the file takes longest), so a refused open gives way to it,
        // and the count goes on until something was opened.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int i = 0; (i < 5000 || opened == 0) && std::chrono::steady_clock::now() < deadline; ++i) {
            const rtl::FileHandle h = rtl::FileOpen("x.dat");
            if (h == 0) {
                std::this_thread::yield();
                continue;
            }
            ++opened;
            const std::string got = readAll(m, h, 8);
            rtl::FileClose(h);
            if (got != "inside.." && !got.empty()) {
                leaked = got;
                break;
            }
        }
        stop = true;
        swapper.join();
        EXPECT_EQ(leaked, "") << "read through the DOS folder";
        EXPECT_GT(opened, 0);
        EXPECT_EQ(m.pc->dosKernel.openFiles(), 0);
    }
}

TEST(Files, HandlesRunOutAfterFifteenFiles) {
    Folder f("handles");
    f.write("a", "a");
    Machine m(inFolder(f));
    for (int i = 0; i < 15; ++i) EXPECT_EQ(rtl::FileOpen("a"), 5 + i);
    EXPECT_EQ(rtl::FileOpen("a"), 0);
    rtl::FileClose(9);
    EXPECT_EQ(rtl::FileOpen("a"), 9);
}

TEST(Files, MissingCurrentDirectoryFindsNothing) {
    pc::PcSettings s;
    s.dir = "/nonexistent-folder-of-the-runtime-tests";
    Machine m(s);
    EXPECT_EQ(rtl::FileOpen("a"), 0);
}

TEST(Files, DosErrorCodes) {
    Folder f("errors");
    f.write("a", "abc");
    f.write("d/x", "x");
    Machine m(inFolder(f));
    auto open = [&](const char* name, std::uint8_t mode) {
        m.pc->machine.copyIn(pc::FarPtr{0x0800, 0x0100}, name, std::strlen(name) + 1);
        pc::Regs r;
        r.ax = std::uint16_t(0x3D00 | mode);
        r.ds = 0x0800;
        r.dx = 0x0100;
        dos::intr(0x21, r);
        return r.carry() ? -int(r.ax) : int(r.ax);
    };
    EXPECT_EQ(open("a", 0), 5);
    EXPECT_EQ(open("b", 0), -2);
    EXPECT_EQ(open("nope\\a", 0), -3);
    EXPECT_EQ(open("d", 0), -5);
    EXPECT_EQ(open("a", 1), -5);  // read-only DOS
    EXPECT_EQ(open("a", 2), -5);
    EXPECT_EQ(open("a", 3), -0x0C);

    pc::Regs r;
    r.ax = 0x3F00;
    r.bx = 12;  // not open
    dos::intr(0x21, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 6);
    r = pc::Regs{};
    r.ax = 0x4200;  // seek before the start
    r.bx = 5;
    r.cx = 0xFFFF;
    r.dx = 0xFFFF;
    dos::intr(0x21, r);
    EXPECT_TRUE(r.carry());
    r = pc::Regs{};
    r.ax = 0x4202;  // to the end
    r.bx = 5;
    dos::intr(0x21, r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.ax, 3);
    EXPECT_EQ(r.dx, 0);
    r = pc::Regs{};
    r.ax = 0x4000;  // no writing to files
    r.bx = 5;
    dos::intr(0x21, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 5);
    r = pc::Regs{};
    r.ax = 0x7700;  // unknown function
    dos::intr(0x21, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 1);
}

}  // namespace

namespace {

// LSEEK (INT 21h AH=42h) in turn on a file of three bytes: CX:DX a signed
// offset from the start, the position or the end; a position below 0 or
// above FFFFFFFFh is a seek error (19h) and leaves the position where it was.
TEST(Files, SeeksReachTheLastPositionOfFourGibibytesAndNoFurther) {
    Folder f("seeks");
    f.write("a", "abc");
    Machine m(inFolder(f));
    m.pc->machine.copyIn(pc::FarPtr{0x0800, 0x0100}, "a", 2);
    pc::Regs o;
    o.ax = 0x3D00;
    o.ds = 0x0800;
    o.dx = 0x0100;
    dos::intr(0x21, o);
    ASSERT_FALSE(o.carry());
    const std::uint16_t handle = o.ax;
    struct Seek {
        std::uint16_t ax, cx, dx;
        bool fails;
        std::uint32_t position;  // after it; for a failure, the error in AX
    };
    const Seek seeks[] = {
        {0x4200, 0x7FFF, 0xFFFF, false, 0x7FFFFFFF},  // the largest offset from the start
        {0x4201, 0x7FFF, 0xFFFF, false, 0xFFFFFFFE},
        {0x4201, 0x0000, 0x0001, false, 0xFFFFFFFF},  // the last position
        {0x4201, 0x0000, 0x0001, true, 0x19},         // one past it
        {0x4201, 0x0000, 0x0000, false, 0xFFFFFFFF},  // where it was
        {0x4201, 0xFFFF, 0xFFFF, false, 0xFFFFFFFE},  // back one
        {0x4202, 0xFFFF, 0xFFFD, false, 0},           // three back from the end
        {0x4202, 0xFFFF, 0xFFFC, true, 0x19},         // four back: before the start
        {0x4201, 0x0000, 0x0000, false, 0},
        {0x4203, 0x0000, 0x0000, true, 0x01},         // no such origin
    };
    for (const Seek& s : seeks) {
        pc::Regs r;
        r.ax = s.ax;
        r.bx = handle;
        r.cx = s.cx;
        r.dx = s.dx;
        dos::intr(0x21, r);
        const std::string what = std::to_string(s.ax) + " by " + std::to_string(s.cx) + ":" + std::to_string(s.dx);
        EXPECT_EQ(r.carry(), s.fails) << what;
        if (s.fails) {
            EXPECT_EQ(r.ax, s.position) << what;
        } else {
            EXPECT_EQ(std::uint32_t(r.dx) << 16 | r.ax, s.position) << what;
        }
    }
}

}  // namespace
