// The whole show headless, in virtual time: modes, exit status, key frames,
// and each failure of the start and the loads.
#include "intro/intro.h"

#include <algorithm>
#include <cstdio>

#include "platform/host/outputs/frame_hash.h"
#include "tests/intro/fixture.h"
#include "tests/support/bounded.h"
#include "tools/song/korvex_music.h"

namespace intro_test {
namespace {

const std::filesystem::path kPictures = std::filesystem::path(DEMO_BINARY_DIR) / "intro";
// The show lasts about 26 s of virtual time; a run still going at the bound fails.
constexpr pc::Ticks kBound = 60 * pc::kSecond;

// The machine as ./demo intro sets it up: the pictures' folder, the built-in song.
pc::PcSettings showSettings(bool player = true) {
    pc::PcSettings s = settingsIn(kPictures, true, player);
    s.music = std::make_shared<const std::vector<std::uint8_t>>(kKorvexSong, kKorvexSong + kKorvexSong_size);
    return s;
}

struct Show {
    int status = -1;
    std::string powerOff;                    // why the bound switched the machine off
    std::vector<std::uint64_t> hashes;       // by frame number
    std::vector<std::pair<int, int>> sizes;  // by frame number
    int finalMode = -1;
    int finalWidth = 0;
    bool playerPlaying = false;
    std::string text;  // the text screen at the end, rows joined by '\n'
};

std::string textScreen(pc::Pc& p) {
    std::string out;
    for (int row = 0; row < 25; ++row) {
        std::string line;
        for (int col = 0; col < 80; ++col) line += char(p.machine.rawRead8(0xB8000 + row * 160 + col * 2));
        line.erase(line.find_last_not_of(" ") + 1);
        out += line + "\n";
    }
    return out;
}

Show runShow(const pc::PcSettings& settings) {
    Show s;
    IntroPc m(settings);
    host::FrameHasher hasher;
    m.pc->vga.setFrameSink([&](const pc::Frame& f) {
        s.hashes.push_back(hasher(f.rgb, f.width, f.height, f.changed));
        s.sizes.emplace_back(f.width, f.height);
    });
    m.pc->vga.setRendering(true);
    const auto run = testsupport::RunBounded(m.pc->machine, kBound, intro::IntroMain);
    s.status = run.status;
    s.powerOff = run.powerOff;
    s.finalMode = m.pc->videoBios.mode();
    s.finalWidth = m.pc->vga.timing().width;
    s.playerPlaying = m.pc->player.playing();
    s.text = textScreen(*m.pc);
    return s;
}

// The two full runs are shared by the tests that look at them.
const Show& withPlayer() {
    static const Show s = runShow(showSettings());
    return s;
}
const Show& withoutPlayer() {
    static const Show s = runShow(showSettings(false));
    return s;
}

std::vector<std::uint64_t> distinct(const std::vector<std::uint64_t>& v) {
    std::vector<std::uint64_t> out;
    for (auto h : v)
        if (out.empty() || out.back() != h) out.push_back(h);
    return out;
}

struct KeyFrame {
    const char* what;
    std::uint64_t frame;  // 0: the last frame
    std::uint64_t hash;
};
// Frames of the show with the player and the built-in song; a change of the pictures or of the
// platform's timing moves them. To look at one: ./demo intro --screenshot N:/tmp/f.png
const KeyFrame kKeyFrames[] = {
    {"the first picture in blue under the bars", 18, 0x99614ca071c0a733ull},
    {"the end of RollBars", 120, 0x524b606f94d3ba17ull},
    {"the flash", 233, 0x6a5140e6ee8a9b4bull},
    {"a plasma frame", 400, 0x1f888a45854f81fdull},
    {"the end of the fade", 698, 0xe3939cf110d95370ull},
    {"the finished figure", 0, 0x20205ab846a5a476ull},
};

TEST(Show, RunsThroughItsModesToStatusZero) {
    const Show& s = withPlayer();
    EXPECT_EQ(s.powerOff, "");
    EXPECT_EQ(s.status, 0);
    std::vector<std::pair<int, int>> modes;
    for (auto size : s.sizes)
        if (modes.empty() || modes.back() != size) modes.push_back(size);
    // Text mode before the first frame; mode 13h passes by inside SetTweakedMode.
    const std::vector<std::pair<int, int>> want = {{320, 200}, {360, 480}, {320, 200}};
    EXPECT_EQ(modes, want);
    EXPECT_EQ(s.finalMode, 3);
    EXPECT_EQ(s.finalWidth, 720);
}

TEST(Show, KeyFramesMatchTheirGoldenHashes) {
    const Show& s = withPlayer();
    ASSERT_GT(s.hashes.size(), 1000u);
    for (const auto& k : kKeyFrames) {
        const std::uint64_t n = k.frame ? k.frame : s.hashes.size() - 1;
        ASSERT_LT(n, s.hashes.size()) << k.what;
        char got[17];
        std::snprintf(got, sizeof got, "%016llx", static_cast<unsigned long long>(s.hashes[n]));
        EXPECT_EQ(s.hashes[n], k.hash) << k.what << " (frame " << n << ") has hash 0x" << got
                                       << "; look at it with: ./demo intro --headless --screenshot " << n
                                       << ":/tmp/f.png\n  If the change is intended, put the new hash into kKeyFrames in "
                                       << __FILE__ << ".";
    }
}

TEST(Show, TheRedrawAfterTheFlashChangesNothing) {
    const Show& s = withPlayer();
    const std::uint64_t white = 0x6a5140e6ee8a9b4bull;
    const auto flash = std::find(s.hashes.begin(), s.hashes.end(), white);
    ASSERT_NE(flash, s.hashes.end());
    const auto after = std::find_if(flash, s.hashes.end(), [&](std::uint64_t h) { return h != white; });
    ASSERT_LT(after + 1, s.hashes.end());
    // The red picture stands while ShowPicture draws it again; the plasma follows.
    EXPECT_EQ(after[0], after[1]);
    EXPECT_NE(after[1], after[2]);
}

TEST(Show, ScreensAreTheSameWithoutThePlayer) {
    const Show& with = withPlayer();
    const Show& without = withoutPlayer();
    EXPECT_EQ(without.powerOff, "");
    EXPECT_EQ(without.status, 0);
    EXPECT_EQ(without.finalMode, 3);
    EXPECT_TRUE(with.playerPlaying);
    EXPECT_EQ(distinct(with.hashes), distinct(without.hashes));
    // The pause that stands in for the mark keeps the show's length within a frame or two.
    EXPECT_NEAR(double(without.hashes.size()), double(with.hashes.size()), 2.0);
}

TEST(ShowStops, NoMouseDriverGivesTheMessageAndStatusOne) {
    const Show s = runShow(settingsIn(kPictures, false, true));
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.text.substr(0, 67), "\nYou need a mouse for this quicktro.\nIt's stupid, yes, we know...\n\n");
    EXPECT_EQ(s.text.find_first_not_of('\n', 67), std::string::npos) << "nothing else on the screen";
    EXPECT_EQ(s.finalMode, 3);
    EXPECT_TRUE(s.hashes.empty()) << "the display is untouched";
    EXPECT_FALSE(s.playerPlaying) << "the player is not contacted";
}

TEST(ShowStops, FailuresStopWithTheirStatusAndLeaveTheDisplay) {
    TempDir onlyFirst;
    std::filesystem::copy_file(kPictures / "korvex02.dat", onlyFirst.path() / "korvex02.dat");
    TempDir shortSecond;
    std::filesystem::copy_file(kPictures / "korvex02.dat", shortSecond.path() / "korvex02.dat");
    shortSecond.write("korvex01.dat", std::vector<std::uint8_t>(895, 0));
    TempDir none;
    TempDir shortFirst;
    shortFirst.write("korvex02.dat", std::vector<std::uint8_t>(100, 0));
    std::filesystem::copy_file(kPictures / "korvex01.dat", shortFirst.path() / "korvex01.dat");

    TempDir unopenable;
    std::filesystem::create_directory(unopenable.path() / "korvex02.dat");

    auto memory = [](const std::filesystem::path& dir, unsigned kb) {
        pc::PcSettings s = settingsIn(dir);
        s.memoryKB = kb;
        return s;
    };
    // Heap blocks come in 8-byte granules: Gfx 64000, Mouse 80, the halves 43200 each.
    auto bytes = [](std::uint32_t n) {
        pc::PcSettings s = settingsIn(kPictures);
        s.memoryBytes = n;
        return s;
    };
    struct Case {
        const char* what;
        pc::PcSettings settings;
        int status;
        bool tweaked;  // else text mode
        bool musicStarted;
    };
    const Case cases[] = {
        {"no heap for the Gfx block", memory(kPictures, 40), 203, false, false},
        {"no heap for the Mouse block", bytes(64000 + 16), 203, false, false},
        {"no heap for PicTop", memory(kPictures, 100), 203, false, true},
        {"no heap for PicBottom", bytes(64000 + 80 + 43200 + 16), 203, false, true},
        {"no heap for the work block", memory(kPictures, 180), 203, false, true},
        {"korvex02.dat missing", settingsIn(none.path()), 201, false, true},
        {"korvex02.dat short", settingsIn(shortFirst.path()), 201, false, true},
        {"korvex02.dat not openable", settingsIn(unopenable.path()), 201, false, true},
        {"korvex01.dat missing", settingsIn(onlyFirst.path()), 201, true, true},
        {"korvex01.dat short", settingsIn(shortSecond.path()), 201, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IntroPc m(c.settings);
        const auto run = testsupport::RunBounded(m.pc->machine, kBound, intro::IntroMain);
        EXPECT_EQ(run.powerOff, "");
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(m.pc->player.playing(), c.musicStarted);
        if (c.tweaked) {
            EXPECT_EQ(m.pc->vga.timing().width, 360);
            EXPECT_EQ(m.pc->vga.timing().height, 480);
            for (int i = 0; i < 256; ++i) {
                const auto rgb = m.pc->vga.dacEntry(i);
                ASSERT_EQ(rgb[0] | rgb[1] | rgb[2], 0) << "colour " << i;
            }
        } else {
            EXPECT_EQ(m.pc->videoBios.mode(), 3);
            EXPECT_EQ(m.pc->vga.timing().width, 720);
        }
    }
}

}  // namespace
}  // namespace intro_test
