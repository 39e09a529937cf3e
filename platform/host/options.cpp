/*
 * Turns the command line into an Options record and builds the help text. parseOptions walks the
 * arguments once, splits off a value joined with '=' and goes down a chain of name tests, where
 * each branch takes or refuses a value through a small lambda, checks it and stores it. The first
 * bad argument ends the walk with a message in `error`, and what was stored before it stays in
 * `o`. A repeated option overwrites its earlier value, but screenshots and key presses add up.
 */
#include "platform/host/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/keyboard/keys.h"

namespace host {

namespace {

bool parseSeconds(std::string_view text, double& out) {
    // On an empty string strtod stops where it began, which is also the end, so the end test below
    // would take it for a number read whole. Empty text has to be refused first.
    if (text.empty()) return false;
    // strtod needs a terminating zero, which a string_view does not promise, hence the copy.
    std::string s(text);
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // The end test refuses trailing text such as "5x". isfinite is needed for "nan", which strtod
    // reads and which would pass both range tests, since comparisons with NaN are false.
    if (end != s.c_str() + s.size() || !std::isfinite(v) || v < 0 || v > 1e6) return false;
    out = v;
    return true;
}

bool parseUnsigned(std::string_view text, std::uint64_t& out) {
    if (text.empty()) return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars stops at the first character that is no digit and still reports success: "12x"
    // gives 12 with p at the x. Only p at the end means that the whole text was the number; a
    // number too large for 64 bits shows in ec.
    return ec == std::errc() && p == text.data() + text.size();
}

}  // namespace

bool parseOptions(int argc, const char* const* argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool hasValue = false;
        // Only arguments that begin with "--" are split, and at the first '=', so the value may
        // hold more of them: --wav=a=b.wav gives --wav and a=b.wav. "-h=1" stays whole and matches
        // no option.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        // Hands out the joined value, or else takes the next argument and moves i past it so that
        // the loop does not read it as an option. That argument is taken whatever it looks like:
        // after --wav, "--mute" is a file name.
        auto need = [&](std::string_view& v) {
            if (hasValue) {
                v = value;
                return true;
            }
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        // The result is false in every case, so that a branch can set the message and fail in one
        // return.
        auto bad = [&](std::string_view v, std::string_view what) {
            error = std::string(arg) + ": bad value '" + std::string(v) + "' (" + std::string(what) + ")";
            return false;
        };
        auto flagOnly = [&] {
            if (!hasValue) return true;
            error = std::string(arg) + " takes no value";
            return false;
        };
        std::string_view v;
        if (arg == "--help" || arg == "-h") {
            if (!flagOnly()) return false;
            // Parsing goes on after --help, so a bad option further along still makes the call
            // fail.
            o.help = true;
        } else if (arg == "--version") {
            if (!flagOnly()) return false;
            o.version = true;
        } else if (arg == "--headless") {
            if (!flagOnly()) return false;
            o.headless = true;
        } else if (arg == "--window") {
            if (!flagOnly()) return false;
            o.window = true;
        } else if (arg == "--fullscreen") {
            if (!flagOnly()) return false;
            o.fullscreen = true;
        } else if (arg == "--vsync") {
            if (!flagOnly()) return false;
            o.vsync = true;
        } else if (arg == "--scale") {
            if (!need(v)) return false;
            std::uint64_t n;
            // n has no value until parseUnsigned succeeds, so the range tests must stay to the
            // right of it.
            if (!parseUnsigned(v, n) || n < 1 || n > 16) return bad(v, "expected a whole number from 1 to 16");
            o.scale = int(n);
        } else if (arg == "--screenshot-dir") {
            if (!need(v)) return false;
            // An empty value gets this far as "--screenshot-dir=" or as an empty argument, because
            // need() only asks whether a value was given.
            if (v.empty()) return bad(v, "expected a folder");
            o.screenshotDir = std::string(v);
        } else if (arg == "--present-log") {
            if (!need(v)) return false;
            if (v.empty()) return bad(v, "expected a file name");
            o.presentLog = std::string(v);
        } else if (arg == "--contact-sheet") {
            if (!need(v)) return false;
            if (v.empty()) return bad(v, "expected a file name");
            o.contactSheet = std::string(v);
        } else if (arg == "--mute") {
            if (!flagOnly()) return false;
            o.mute = true;
        } else if (arg == "--music") {
            if (!need(v)) return false;
            if (v.empty()) return bad(v, "expected a module file");
            o.music = std::string(v);
        } else if (arg == "--wav") {
            if (!need(v)) return false;
            if (v.empty()) return bad(v, "expected a file name");
            o.wav = std::string(v);
        } else if (arg == "--no-mouse") {
            if (!flagOnly()) return false;
            o.noMouse = true;
        } else if (arg == "--no-player") {
            if (!flagOnly()) return false;
            o.noPlayer = true;
        } else if (arg == "--screenshot") {
            if (!need(v)) return false;
            // The first colon splits, so a file name may hold others: 5:a:b.png is frame 5 into
            // a:b.png. Nothing after the colon is an error here; nothing before it fails later as
            // a frame number.
            auto colon = v.find(':');
            if (colon == std::string_view::npos || colon + 1 == v.size())
                return bad(v, "expected N:FILE, N a frame number or 'last'");
            Screenshot s;
            s.file = std::string(v.substr(colon + 1));
            std::string_view n = v.substr(0, colon);
            if (n == "last") {
                s.last = true;
            } else if (!parseUnsigned(n, s.frame)) {
                return bad(v, "expected N:FILE, N a frame number or 'last'");
            }
            o.screenshots.push_back(s);
        } else if (arg == "--frame-log") {
            if (!need(v)) return false;
            if (v.empty()) return bad(v, "expected a file name");
            o.frameLog = std::string(v);
        } else if (arg == "--stop-after") {
            if (!need(v)) return false;
            double s;
            // parseSeconds lets 0 through, since a key press may come at time 0; a run of no
            // length is refused here.
            if (!parseSeconds(v, s) || s <= 0) return bad(v, "expected seconds above 0");
            o.stopAfter = s;
        } else if (arg == "--dir") {
            if (!need(v)) return false;
            if (v.empty()) return bad(v, "expected a folder");
            o.dir = std::string(v);
        } else if (arg == "--memory") {
            if (!need(v)) return false;
            std::uint64_t kb;
            if (!parseUnsigned(v, kb) || kb > 512) return bad(v, "expected KB from 0 to 512");
            o.memoryKB = unsigned(kb);
        } else if (arg == "--console") {
            if (!need(v)) return false;
            if (v == "screen") {
                o.consoleScreen = true;
            } else if (v == "stdout") {
                // Both modes assign the field, so the last --console on the line decides.
                o.consoleScreen = false;
            } else {
                return bad(v, "expected 'screen' or 'stdout'");
            }
        } else if (arg == "--press") {
            if (!need(v)) return false;
            Press p;
            auto at = v.find('@');
            if (at == std::string_view::npos || at == 0) return bad(v, "expected KEY@SECONDS[+HOLD]");
            p.key = std::string(v.substr(0, at));
            // The name is looked up now so that a misspelt key stops the run at its start; only
            // the name is kept in the Press.
            if (!pc::keyByName(p.key)) return bad(v, "unknown key; keys are " + pc::keyNames());
            std::string_view when = v.substr(at + 1);
            auto plus = when.find('+');
            if (plus != std::string_view::npos) {
                if (!parseSeconds(when.substr(plus + 1), p.hold) || p.hold <= 0)
                    return bad(v, "expected KEY@SECONDS[+HOLD] with HOLD above 0");
                when = when.substr(0, plus);
            }
            if (!parseSeconds(when, p.at)) return bad(v, "expected KEY@SECONDS[+HOLD]");
            o.presses.push_back(p);
        } else {
            // The message quotes the argument as typed, with any =value, since `arg` may have been
            // cut at the '='.
            error = "unknown option '" + std::string(argv[i]) + "' (try --help)";
            return false;
        }
    }
    return true;
}

// The texts are laid out by hand to their columns, and `description` goes in as it is, without
// wrapping. Only the key list is asked for at run time, from pc::keyNames(), so it takes one line
// however long it is.
std::string helpText(const std::string& name, const std::string& description) {
    return "Usage: " + name + " [options]\n" + description +
           "\n"
           "\n"
           "Display:\n"
           "  --headless             no window: run in virtual time, as fast as the host allows\n"
           "  --window               insist on a window (error where none can be opened)\n"
           "  --scale N              first window size: N x 320x240 (default 3)\n"
           "  --fullscreen           start in fullscreen (Alt+Enter or F11 toggles)\n"
           "  --vsync                present at the host's refresh (newest frame each refresh)\n"
           "  --screenshot-dir DIR   where the F12 key saves screenshots (default: .)\n"
           "  --present-log FILE     window: one line per presented frame: frame wall_us\n"
           "  --contact-sheet FILE   a PNG sheet of frames taken every 2 s of the run\n"
           "  --screenshot N:FILE    save frame N (0 = first at power-on, or 'last') as PNG; repeatable\n"
           "  --frame-log FILE       one line per frame: frame microseconds width height hz hash\n"
           "  --stop-after SECONDS   switch the machine off after this much virtual time (exit 124)\n"
           "\n"
           "Sound:\n"
           "  --music FILE           the player plays this module (any format libxmp reads)\n"
           "  --mute                 no sound in the window\n"
           "  --wav FILE             write the soundtrack of the run, sample-exact in virtual time\n"
           "\n"
           "Machine:\n"
           "  --dir DIR              the DOS current directory (default: the current directory)\n"
           "  --memory KB            free conventional memory for the program's heap (default 480)\n"
           "  --no-mouse             no mouse driver is installed\n"
           "  --no-player            no resident music player is loaded\n"
           "  --console MODE         DOS standard output: 'screen' draws it (and echoes it here),\n"
           "                         'stdout' only writes it here, as a redirection\n"
           "                         (default: screen when this standard output is a terminal)\n"
           "  --press KEY@S[+HOLD]   press KEY at S virtual seconds, release HOLD s later (0.1);\n"
           "                         keys: " +
           pc::keyNames() +
           "; repeatable\n"
           "\n"
           "  --help                 this text\n"
           "  --version              the version\n"
           "\n"
           "Without a display the run is headless and leaves a contact sheet (NAME-contact.png).\n"
           "Exit status: the program's own; 2 for a bad option; 3 when the window is closed;\n"
           "124 after --stop-after.\n";
}

}  // namespace host
