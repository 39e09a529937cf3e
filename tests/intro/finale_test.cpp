// The finale's pointer, in one whole run of the intro: hidden until the
// figure's screen is up, then shown standing on pixel (120, 60), the figure's
// first corner, for the second before the first dot; every call the intro
// makes to the mouse driver on the way is seen on INT 33h.
#include <string>
#include <vector>

#include "intro/intro.h"
#include "platform/bios/video_bios.h"
#include "tests/intro/fixture.h"
#include "tests/support/bounded.h"

namespace intro_test {
namespace {

const std::filesystem::path kPictures = std::filesystem::path(DEMO_BINARY_DIR) / "intro";
constexpr pc::Ticks kBound = 60 * pc::kSecond;  // the show lasts about 26 s
constexpr pc::Ticks kFrame70 = pc::kSecond / 70 + pc::kMillisecond;  // a mode 13h frame and some

struct MouseCall {
    std::uint16_t ax, cx, dx;
    pc::Ticks at;
    bool operator==(const MouseCall& o) const { return ax == o.ax && cx == o.cx && dx == o.dx; }
};

// The pointer as a driver shows it and the screen around it.
struct Look {
    int x = -1, y = -1, counter = -99;
    std::vector<std::string> screen;  // rows 56-79, columns 116-139: '#' colour 15, '.' colour 0, '?' else
    int litElsewhere = 0;             // pixels not 0 outside those rows and columns
};

struct FinaleRun {
    int status = -1;
    std::string powerOff;
    std::vector<MouseCall> calls;
    std::uint8_t modeAtShow = 0;
    int counterBeforeShow = 0;
    pc::Ticks shownAt = -1, firstHideAt = -1;
    Look afterShow, beforeFirstDot;
};

Look look(IntroPc& box) {
    Look l;
    l.x = box.pc->mouse.x();
    l.y = box.pc->mouse.y();
    l.counter = box.pc->mouse.showCounter();
    for (int y = 0; y < 200; ++y) {
        std::string row;
        for (int x = 0; x < 320; ++x) {
            const std::uint8_t c = box.linear13(x, y);
            if (y >= 56 && y < 80 && x >= 116 && x < 140) {
                row += c == 15 ? '#' : c == 0 ? '.' : '?';
            } else if (c != 0) {
                ++l.litElsewhere;
            }
        }
        if (!row.empty()) l.screen.push_back(row);
    }
    return l;
}

FinaleRun runFinale() {
    FinaleRun run;
    IntroPc box(settingsIn(kPictures, true, false));
    pc::Machine& m = box.pc->machine;
    const pc::FarPtr driver = m.vector(0x33);
    m.setVector(0x33, m.installRomService([&](pc::Machine& mm, pc::Regs& r) {
        const MouseCall call{r.ax, r.cx, r.dx, mm.now()};
        const bool firstShow = r.ax == 0x0001 && run.shownAt < 0;
        const bool firstHide = r.ax == 0x0002 && run.shownAt >= 0 && run.firstHideAt < 0;
        if (firstShow) {
            run.modeAtShow = mm.rawRead8(pc::bda::at(pc::bda::kVideoMode).linear());
            run.counterBeforeShow = box.pc->mouse.showCounter();
        }
        if (firstHide) {
            run.firstHideAt = call.at;
            run.beforeFirstDot = look(box);
        }
        run.calls.push_back(call);
        mm.chain(driver, r);
        if (firstShow) {
            run.shownAt = call.at;
            mm.schedule(call.at + pc::kMillisecond, [&] { run.afterShow = look(box); });
        }
    }));
    const auto bounded = testsupport::RunBounded(m, kBound, intro::IntroMain);
    run.status = bounded.status;
    run.powerOff = bounded.powerOff;
    return run;
}

const FinaleRun& finale() {
    static const FinaleRun r = runFinale();
    return r;
}

// The driver's arrow over black, its hot spot (the top left corner) on
// (120, 60): rows 56-79, columns 116-139.
const std::vector<std::string> kArrowAt120x60 = {
    "........................",  // 56
    "........................",  // 57
    "........................",  // 58
    "........................",  // 59
    "........................",  // 60: the arrow's first row is blank
    ".....#..................",  // 61
    ".....##.................",  // 62
    ".....###................",  // 63
    ".....####...............",  // 64
    ".....#####..............",  // 65
    ".....######.............",  // 66
    ".....#######............",  // 67
    ".....########...........",  // 68
    ".....#####..............",  // 69
    ".....##.##..............",  // 70
    ".....#...##.............",  // 71
    ".........##.............",  // 72
    "..........##............",  // 73
    "..........##............",  // 74
    "........................",  // 75
    "........................",  // 76
    "........................",  // 77
    "........................",  // 78
    "........................",  // 79
};

TEST(Finale, ThePointerIsShownOnceTheFiguresScreenIsUp) {
    const FinaleRun& r = finale();
    EXPECT_EQ(r.powerOff, "");
    EXPECT_EQ(r.status, 0);
    ASSERT_GE(r.shownAt, 0) << "the pointer was never shown";
    EXPECT_EQ(int(r.modeAtShow), 0x13);
    EXPECT_EQ(r.counterBeforeShow, -1) << "hidden until then";
    // Up to the show: the reset at start-up, then the move to the first corner.
    std::vector<MouseCall> upToShow;
    for (const MouseCall& c : r.calls)
        if (c.at <= r.shownAt) upToShow.push_back(c);
    const std::vector<MouseCall> want = {{0x0000, 0, 0, 0}, {0x0004, 240, 60, 0}, {0x0001, 0, 0, 0}};
    EXPECT_EQ(upToShow, want);
}

TEST(Finale, ThePointerStandsOnTheFirstCornerForASecond) {
    const FinaleRun& r = finale();
    ASSERT_GE(r.firstHideAt, 0) << "no dot was drawn";
    // The pause of 1000 ms, then the first dot's wait for a retrace.
    EXPECT_GE(r.firstHideAt, r.shownAt + pc::kSecond);
    EXPECT_LT(r.firstHideAt, r.shownAt + pc::kSecond + kFrame70);
    // Between the show and the first dot the pen only moves to where it stands.
    std::vector<MouseCall> between;
    for (const MouseCall& c : r.calls)
        if (c.at > r.shownAt && c.at < r.firstHideAt) between.push_back(c);
    EXPECT_EQ(between, (std::vector<MouseCall>{{0x0004, 240, 60, 0}}));
    for (const Look* l : {&r.afterShow, &r.beforeFirstDot}) {
        const char* when = l == &r.afterShow ? "just after the show" : "at the first dot";
        EXPECT_EQ(l->x, 240) << when;
        EXPECT_EQ(l->y, 60) << when;
        EXPECT_EQ(l->counter, 0) << when << ": shown";
        EXPECT_EQ(l->screen, kArrowAt120x60) << when;
        EXPECT_EQ(l->litElsewhere, 0) << when << ": nothing else on the screen";
    }
}

}  // namespace
}  // namespace intro_test
