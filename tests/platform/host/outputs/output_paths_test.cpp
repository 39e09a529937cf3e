/*
 * Tries host::OutputPaths and host::landing on a real folder tree, since links, pipes and devices
 * can only be told apart on a file system. Each test gets its own scratch folder with a
 * stand-alone data folder, share, and a folder elsewhere whose links lead into it. Outputs are
 * registered with addFile and addFolder, which return false and fill the error when a path is
 * refused. An OutputPaths object remembers what it accepted, so later outputs are judged against
 * earlier ones.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/outputs/output_paths.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

class OutputPathsTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the name it chose over the XXXXXX, so this has to be a writable array and
        // not a pointer to a literal.
        char templ[] = "/tmp/output-paths-test-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        work = templ;
        // An installed data folder of its own: the song, a picture, a folder.
        fs::create_directories(work / "share" / "icons");
        fs::create_directories(work / "elsewhere");
        std::ofstream(work / "share" / "korvex.mod") << "the shipped song";
        std::ofstream(work / "share" / "korvex01.dat") << "a shipped picture";
        // A hard link is a second name for the same file: nothing in its path leads to share, yet
        // writing through it would overwrite the song.
        fs::create_hard_link(work / "share" / "korvex.mod", work / "elsewhere" / "song-link");
        fs::create_symlink(work / "share" / "korvex01.dat", work / "elsewhere" / "picture-link");
        // The target does not exist yet; an open that creates files would follow the link and make
        // new.log inside share.
        fs::create_symlink(work / "share" / "new.log", work / "elsewhere" / "dangling-into-share");
        ASSERT_EQ(mkfifo((work / "elsewhere" / "fifo").c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(work); }
    host::OutputPaths paths() const { return host::OutputPaths(work / "elsewhere", {}, {}, work / "share"); }
    std::string at(const std::string& name) const { return (work / name).string(); }
    fs::path work;
};

// Nothing is written into the installed data folder: not over its files, not
// as a new file there, not through a link to it, not as a folder there.
TEST_F(OutputPathsTest, TheDataFolderIsNeverWritten) {
    struct Case {
        const char* path;
        bool folder;
    };
    const Case cases[] = {
        {"share/korvex.mod", false},           {"share/new.log", false},
        {"share/icons/new.png", false},        {"elsewhere/song-link", false},
        {"elsewhere/picture-link", false},     {"elsewhere/dangling-into-share", false},
        {"elsewhere/../share/korvex01.dat", false}, {"share", true},
        {"share/shots", true},                 {"elsewhere/../share/icons", true},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that a refusal comes from the path itself and not from an
        // output registered before it.
        host::OutputPaths p = paths();
        std::string error;
        const bool ok = c.folder ? p.addFolder("--screenshot-dir", at(c.path), error)
                                 : p.addFile("--frame-log", at(c.path), error);
        EXPECT_FALSE(ok) << c.path;
        EXPECT_NE(error.find("data folder"), std::string::npos) << c.path << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // A refusal must also leave nothing behind: no folder made, no file created, the song
    // unchanged.
    EXPECT_FALSE(fs::exists(work / "share" / "shots"));
    EXPECT_FALSE(fs::exists(work / "share" / "new.log"));
    EXPECT_EQ(testsupport::slurp(work / "share" / "korvex.mod"), "the shipped song");

    // Beside it, anything goes.
    host::OutputPaths p = paths();
    std::string error;
    EXPECT_TRUE(p.addFile("--frame-log", at("elsewhere/run.log"), error)) << error;
    EXPECT_TRUE(p.addFolder("--screenshot-dir", at("elsewhere/shots"), error)) << error;
}

// A device takes any number of writers; a pipe only one, or the outputs mix.
TEST_F(OutputPathsTest, ADeviceTakesManyOutputsAPipeOne) {
    // One object takes all four outputs, because the pipe is refused only for having been given to
    // --trace before.
    host::OutputPaths p = paths();
    std::string error;
    EXPECT_TRUE(p.addFile("--frame-log", "/dev/null", error)) << error;
    EXPECT_TRUE(p.addFile("--wav", "/dev/null", error)) << error;
    EXPECT_TRUE(p.addFile("--trace", at("elsewhere/fifo"), error)) << error;
    EXPECT_FALSE(p.addFile("--present-log", at("elsewhere/fifo"), error));
    EXPECT_NE(error.find("also the output of --trace"), std::string::npos) << error;
}

// Where an open for writing lands, worked out by hand for each kind of link.
TEST_F(OutputPathsTest, ALinkLandsWhereTheOpenGoes) {
    // The expected paths are built on the canonical folder, as a landing has its links resolved
    // and /tmp may itself be a link.
    const fs::path share = fs::canonical(work / "share");
    EXPECT_EQ(host::landing(at("elsewhere/dangling-into-share")).path, share / "new.log");
    EXPECT_FALSE(host::landing(at("elsewhere/dangling-into-share")).exists);
    EXPECT_EQ(host::landing(at("elsewhere/picture-link")).path, share / "korvex01.dat");
    EXPECT_TRUE(host::landing(at("elsewhere/picture-link")).exists);
    // The link's relative target is looked up in its own folder, so it points to itself and
    // following it never ends.
    fs::create_symlink("loop", work / "elsewhere" / "loop");
    EXPECT_EQ(host::landing(at("elsewhere/loop")).error, ELOOP);
    // Here the folder is missing, so no open could create the file. A missing file in a folder
    // that exists, like new.log above, has a landing path with exists false.
    EXPECT_EQ(host::landing(at("missing/x.log")).error, ENOENT);
}

}  // namespace
