/*
 * Parses the command line into Options and prints the help, both from one table, so an option's
 * name, help and action stand in a single row. parseOptions finds the row of each argument, gets a
 * value if the row names one and lets the row's function check and store it; after the last
 * argument it refuses combinations that contradict each other. helpText walks the same rows in
 * table order, starts a section when the group changes and wraps each text to its column. The
 * functions in the table store nothing when they fail, but options accepted before the failure
 * stay in the record.
 */
#include "platform/host/options/options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/keyboard/keys.h"
#include "platform/trace/tracer.h"

namespace host {

namespace {

// Numbers are plain decimal for every option: digits, and for seconds a point
// and at most six more (a microsecond is the finest step); no sign, blanks,
// exponents or hexadecimal.
constexpr int kSecondDecimals = 6;
// The limit also keeps secondsText in range: 1e6 seconds are 1e12 microseconds, which a long long
// and a double both hold exactly.
constexpr double kMaxSeconds = 1e6;

// Refuses empty text explicitly, because all_of is true for an empty range. The callers count on
// that to turn down ".5", "5." and a missing number.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text is split at the first point and both sides must be digits: "3.84" passes, "1.2.3" fails
// because its fraction is "2.3". Without a point, `point` is npos and substr gives the whole text.
// `out` is written only on success.
bool parseSeconds(std::string_view text, double& out) {
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    if (!allDigits(whole)) return false;
    if (point != std::string_view::npos) {
        const std::string_view fraction = text.substr(point + 1);
        if (!allDigits(fraction) || fraction.size() > kSecondDecimals) return false;
    }
    // Only digits and one point are left: strtod reads them whole.
    const std::string s(text);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // A very long row of digits makes strtod return infinity, which the upper limit catches. No
    // test for negative numbers or NaN is needed, since neither can be written with digits and a
    // point.
    if (end != s.c_str() + s.size() || v > kMaxSeconds) return false;
    out = v;
    return true;
}

}  // namespace

// Writes seconds in the form parseSeconds reads, in whole microseconds and without trailing zeros:
// 3.84 gives "3.84" and 2.0 gives "2". Working in integers avoids the stray digits a double would
// print. It expects a number that is not negative.
std::string secondsText(double seconds) {
    const long long micro = std::llround(seconds * 1e6);
    std::string text = std::to_string(micro / 1000000);
    if (const long long fraction = micro % 1000000) {
        std::string digits = std::to_string(fraction);
        // The zeros lost in the integer are put back in front before those at the end are cut.
        // 1.05 has the fraction 50000, padded to "050000" and cut to "05"; without the padding it
        // would read as 1.5.
        digits.insert(0, std::size_t(kSecondDecimals) - digits.size(), '0');
        // The fraction is not 0 here, so a digit other than '0' is always found.
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    return text;
}

namespace {

// With allDigits passed, from_chars can fail only on a number above 64 bits, such as
// 18446744073709551616, and then leaves `out` as it was.
bool parseUnsigned(std::string_view text, std::uint64_t& out) {
    if (!allDigits(text)) return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size();
}

// What an option does with its value; false with what was expected.
using Apply = bool (*)(Options&, std::string_view value, std::string& expected);

// One option as both the parser and the help see it. `value` does double duty: its text is shown
// in the help, and its being null or not tells parseOptions whether to refuse or demand a value. A
// null `group` puts the row after the sections, without a heading.
struct OptionRow {
    const char* name;
    const char* alias;  // a short form, or nullptr
    const char* value;  // the value's name in the help, nullptr for a flag
    const char* group;  // the help's section
    const char* help;   // wrapped to the width of the help
    // Gets an empty value for a flag. The flags' functions return their own assignment, which is
    // true and so counts as success.
    Apply apply;
};

// Checks only that the name is not empty, as in "--wav="; whether the file or folder can be used
// is not looked at here. `what` becomes the message.
bool fileName(std::string& field, std::string_view v, std::string& expected, const char* what) {
    if (v.empty()) {
        expected = what;
        return false;
    }
    field = std::string(v);
    return true;
}

// N:FILE with N a frame number, 'last' or seconds of virtual time ('3.84s').
bool parseShot(std::string_view v, Screenshot& s, std::string& expected) {
    // Set before any test so that each failing return already carries its message; on success the
    // caller ignores it.
    expected = "expected N:FILE, N a frame number, 'last' or a time like 3.84s";
    s.given = std::string(v);
    auto colon = v.find(':');
    // The split is at the first colon, so the file name may contain more: 5:a:b.png is frame 5
    // into a:b.png.
    if (colon == std::string_view::npos || colon + 1 == v.size()) return false;
    s.file = std::string(v.substr(colon + 1));
    std::string_view n = v.substr(0, colon);
    if (n == "last") {
        s.last = true;
        return true;
    }
    // A lone "s" is too short to be a time and falls through to parseUnsigned, which refuses it.
    // "3.84s" loses its last letter and is read as 3.84, while "384" without the s is a frame
    // number.
    if (n.size() > 1 && n.back() == 's') {
        double t;
        if (!parseSeconds(n.substr(0, n.size() - 1), t)) return false;
        s.at = t;
        return true;
    }
    return parseUnsigned(n, s.frame);
}

// The shot is filled in a local and added only when whole, so a refused value leaves no half-made
// entry in the list. Each use of the option adds one.
bool applyScreenshot(Options& o, std::string_view v, std::string& expected) {
    Screenshot s;
    if (!parseShot(v, s, expected)) return false;
    o.screenshots.push_back(s);
    return true;
}

bool applyViewShot(Options& o, std::string_view v, std::string& expected) {
    Screenshot s;
    if (!parseShot(v, s, expected)) return false;
    o.viewShots.push_back(s);
    return true;
}

// Takes sizes such as 1440x1080. w and h are read only after both parses succeed, and the fields
// are set only when every test has passed. An odd number such as 1441 is refused, not rounded.
bool applyViewSize(Options& o, std::string_view v, std::string& expected) {
    expected = "expected WxH, even sizes from 16x16 to 7680x4320";
    const auto x = v.find('x');
    std::uint64_t w = 0, h = 0;
    if (x == std::string_view::npos || !parseUnsigned(v.substr(0, x), w) || !parseUnsigned(v.substr(x + 1), h) ||
        w < 16 || h < 16 || w > 7680 || h > 4320 || w % 2 || h % 2)
        return false;
    o.viewWidth = int(w);
    o.viewHeight = int(h);
    // Remembers that the size was asked for, which the numbers alone could not tell when they
    // equal the default.
    o.viewSizeGiven = true;
    return true;
}

bool applyPress(Options& o, std::string_view v, std::string& expected) {
    expected = "expected KEY@SECONDS[+HOLD]";
    Press p;
    auto at = v.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    p.key = std::string(v.substr(0, at));
    if (!pc::keyByName(p.key)) {
        // Replaces the general message, as the form was right and only the name is unknown.
        expected = "unknown key; keys are " + pc::keyNames();
        return false;
    }
    std::string_view when = v.substr(at + 1);
    auto plus = when.find('+');
    if (plus != std::string_view::npos) {
        if (!parseSeconds(when.substr(plus + 1), p.hold) || p.hold <= 0) {
            expected = "expected KEY@SECONDS[+HOLD], HOLD above 0";
            return false;
        }
        // The hold must be cut off before the time is parsed, because parseSeconds accepts nothing
        // but digits and a point.
        when = when.substr(0, plus);
    }
    if (!parseSeconds(when, p.at)) return false;
    o.presses.push_back(p);
    return true;
}

// Every option, in the order of the help.
const OptionRow kOptions[] = {
    {"--headless", nullptr, nullptr, "Display", "no window: run in virtual time, as fast as the host allows",
     [](Options& o, std::string_view, std::string&) { return o.headless = true; }},
    {"--window", nullptr, nullptr, "Display", "insist on a window (error where none can be opened)",
     [](Options& o, std::string_view, std::string&) { return o.window = true; }},
    {"--scale", nullptr, "N", "Display", "first window size: N x 320x240 (default 3)",
     [](Options& o, std::string_view v, std::string& expected) {
         expected = "expected a whole number from 1 to 16";
         std::uint64_t n;
         // n is not initialised, so parseUnsigned has to come first: when it fails, the range
         // tests are not reached.
         if (!parseUnsigned(v, n) || n < 1 || n > 16) return false;
         o.scale = int(n);
         return true;
     }},
    {"--fullscreen", nullptr, nullptr, "Display", "start in fullscreen (Alt+Enter or F11 toggles)",
     [](Options& o, std::string_view, std::string&) { return o.fullscreen = true; }},
    {"--vsync", nullptr, nullptr, "Display", "present at the host's refresh (newest frame each refresh)",
     [](Options& o, std::string_view, std::string&) { return o.vsync = true; }},
    {"--screenshot-dir", nullptr, "DIR", "Display", "where F12 in the window saves the picture as seen: 4:3 at the window's size, or at --view-size when given (default: ., never the installed data folder)",
     [](Options& o, std::string_view v, std::string& e) { return fileName(o.screenshotDir, v, e, "expected a folder"); }},
    {"--present-log", nullptr, "FILE", "Display", "window: one line per presented frame: frame wall_us (refused without a window)",
     [](Options& o, std::string_view v, std::string& e) { return fileName(o.presentLog, v, e, "expected a file name"); }},
    {"--contact-sheet", nullptr, "FILE", "Display",
     "a PNG sheet of the run: a 4:3 tile for each scene (a new mode, a large change), then tiles at even times, the end last; each labelled with its time",
     [](Options& o, std::string_view v, std::string& e) { return fileName(o.contactSheet, v, e, "expected a file name"); }},
    {"--screenshot", nullptr, "N:FILE", "Display",
     "save frame N as PNG at the mode's native size (unlike F12, which saves the picture as seen); repeatable. N: a frame number (0 = first at "
     "power-on), 'last' (the screen at the end), or a virtual time like 3.84s: the frame on screen "
     "then, the one whose scan-out had begun and not yet ended at that moment",
     &applyScreenshot},
    {"--view-shot", nullptr, "N:FILE", "Display",
     "frame N (as for --screenshot) as a viewer sees it: 4:3 at --view-size, scaled as the window "
     "scales, PNG; repeatable",
     &applyViewShot},
    {"--view-size", nullptr, "WxH", "Display", "size of view shots and videos (default 1440x1080)", &applyViewSize},
    {"--record", nullptr, "FILE", "Display",
     "a video of the run with its sound: .mp4 (H.264 and AAC) or .mkv (the same in Matroska)",
     [](Options& o, std::string_view v, std::string& e) {
         return fileName(o.record, v, e, "expected a file name ending in .mp4 or .mkv");
     }},
    {"--record-quality", nullptr, "Q", "Display",
     "the video's quality: 0 (lossless) to 51, lower is better (default 18)",
     [](Options& o, std::string_view v, std::string& expected) {
         expected = "expected a whole number from 0 (lossless) to 51";
         std::uint64_t q;
         // 0 is a valid quality, and a negative one fails in parseUnsigned because '-' is no
         // digit, so only the upper end is tested.
         if (!parseUnsigned(v, q) || q > 51) return false;
         o.recordQuality = int(q);
         return true;
     }},
    {"--capture-dir", nullptr, "DIR", "Display",
     "where Ctrl+Alt+F5 (or Alt+R) in the window starts and stops a recording, NAME-0001.mp4, ... "
     "(default: ., never the installed data folder)",
     [](Options& o, std::string_view v, std::string& e) { return fileName(o.captureDir, v, e, "expected a folder"); }},
    {"--frame-log", nullptr, "FILE", "Display", "one line per frame: frame microseconds width height hz hash (the frame's end in "
     "virtual time, the refresh with two decimals, XXH3-64 of the frame's RGB bytes as 16 hex digits)",
     [](Options& o, std::string_view v, std::string& e) { return fileName(o.frameLog, v, e, "expected a file name"); }},
    {"--stop-after", nullptr, "SECONDS", "Display",
     "switch the machine off after this much virtual time (exit 124)",
     [](Options& o, std::string_view v, std::string& expected) {
         expected = "expected seconds above 0, at most 6 decimals";
         double s;
         // parseSeconds accepts 0, which is a fair time for a key press or --start-at but not for
         // the length of a run.
         if (!parseSeconds(v, s) || s <= 0) return false;
         o.stopAfter = s;
         return true;
     }},
    {"--start-at", nullptr, "SECONDS", "Display",
     "begin at this virtual time: the machine runs silent from power-on to the first frame whose "
     "scan-out begins then or later, and from there every output is as a whole run writes it (frame "
     "numbers and times from power-on; the sound from the sample at SECONDS; a video's times from 0); "
     "--stop-after and --press keep their times from power-on",
     [](Options& o, std::string_view v, std::string& expected) {
         expected = "expected seconds, at most 6 decimals";
         double s;
         // Unlike --stop-after this takes 0. startAt is tested for being present, not for its
         // number, so "--start-at 0" counts as given in the checks after the loop.
         if (!parseSeconds(v, s)) return false;
         o.startAt = s;
         return true;
     }},
    {"--trace", nullptr, "FILE", "Display", "a line for each thing the program asks of the PC (docs/trace.md)",
     [](Options& o, std::string_view v, std::string& e) { return fileName(o.trace, v, e, "expected a file name"); }},
    {"--trace-only", nullptr, "KINDS", "Display",
     "only these in the trace, comma-separated: ports, int, player, file, heap, video",
     [](Options& o, std::string_view v, std::string& expected) {
         unsigned kinds = 0;
         // parseKinds is handed `expected` to explain a refusal itself. The kinds are gathered in
         // a local and copied only when the whole list was accepted.
         if (!pc::trace::parseKinds(v, kinds, expected)) return false;
         o.traceKinds = kinds;
         return true;
     }},
    {"--music", nullptr, "FILE", "Sound", "the player plays this module (any format libxmp reads; one that does not load is refused)",
     [](Options& o, std::string_view v, std::string& e) { return fileName(o.music, v, e, "expected a module file"); }},
    {"--mute", nullptr, nullptr, "Sound", "no sound in the window",
     [](Options& o, std::string_view, std::string&) { return o.mute = true; }},
    {"--wav", nullptr, "FILE", "Sound", "write the soundtrack of the run, sample-exact in virtual time; RF64 past 4 GiB; into a pipe a "
     "stream, with standard output to itself",
     [](Options& o, std::string_view v, std::string& e) { return fileName(o.wav, v, e, "expected a file name"); }},
    {"--dir", nullptr, "DIR", "Machine", "the DOS current directory (default: the installed data folder, else the current directory)",
     [](Options& o, std::string_view v, std::string& e) { return fileName(o.dir, v, e, "expected a folder"); }},
    {"--memory", nullptr, "KB", "Machine", "free conventional memory for the program's heap (default 480)",
     [](Options& o, std::string_view v, std::string& expected) {
         expected = "expected KB from 0 to 512";
         std::uint64_t kb;
         if (!parseUnsigned(v, kb) || kb > 512) return false;
         o.memoryKB = unsigned(kb);
         return true;
     }},
    {"--no-mouse", nullptr, nullptr, "Machine", "no mouse driver is installed",
     [](Options& o, std::string_view, std::string&) { return o.noMouse = true; }},
    {"--no-player", nullptr, nullptr, "Machine", "no resident music player is loaded",
     [](Options& o, std::string_view, std::string&) { return o.noPlayer = true; }},
    {"--console", nullptr, "MODE", "Machine",
     "DOS standard output: 'screen' draws it (and echoes it here), 'stdout' only writes it "
     "here, as a redirection (default: stdout when this standard output is a file, a pipe or a FIFO, "
     "else screen: a terminal, /dev/null, a desktop's launcher)",
     [](Options& o, std::string_view v, std::string& expected) {
         expected = "expected 'screen' or 'stdout'";
         if (v != "screen" && v != "stdout") return false;
         // Written for both modes, so that the field holds an explicit choice and the last
         // --console given wins.
         o.consoleScreen = v == "screen";
         return true;
     }},
    {"--press", nullptr, "KEY@S[+HOLD]", "Machine",
     "press KEY at S virtual seconds, release HOLD s later (0.1); repeatable; keys: KEYS", &applyPress},
    {"--help", "-h", nullptr, nullptr, "this text",
     [](Options& o, std::string_view, std::string&) { return o.help = true; }},
    {"--version", nullptr, nullptr, nullptr, "the version",
     [](Options& o, std::string_view, std::string&) { return o.version = true; }},
};

// Text for the end of the help only. helpText wraps it, so the places where the literals break
// here do not matter.
constexpr const char* kExitStatuses =
    "Exit status: the program's own; 2 for a bad option or output; 3 when the window is closed or its display lost; 4 when an "
    "output is missing or incomplete (a --screenshot frame never reached, a failed write); 5 when a "
    "headless program waits for a key that can never come; 124 after --stop-after, or 60 s after a "
    "headless program first looked for such a key; 128 + N when signal N ended the run (outputs finished).";

// Names must match exactly; a shortened "--head" finds nothing. The alias is tested for null
// before the comparison, because a string_view must not be made from a null pointer.
const OptionRow* find(std::string_view arg) {
    for (const OptionRow& row : kOptions)
        if (arg == row.name || (row.alias && arg == row.alias)) return &row;
    return nullptr;
}

// Words of `text` in lines of at most `width` columns, each after `indent`.
std::string wrap(const std::string& text, std::size_t indent, std::size_t width) {
    // `line` collects words until the next one would not fit, then moves to `out`. The indent goes
    // in only after a break: the caller has already filled the first line up to that column.
    std::string out, line;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t to = text.find(' ', from);
        if (to == std::string::npos) to = text.size();
        const std::string word = text.substr(from, to - from);
        // The 1 is the blank before the word. With indent 25 and width 80 a line holds 55
        // characters of text. A longer word is not split: it gets a line of its own and sticks
        // out.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += line + "\n" + std::string(indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        from = to + 1;
    }
    // The last line ends without a newline, which callers add themselves.
    return out + line;
}

}  // namespace

// Returns false at the first error with the reason in `error`. argv[0] is skipped, and a word that
// is no option is an error like an unknown one. --help and --version only set their fields, so the
// rest of the line is still checked.
bool parseOptions(int argc, const char* const* argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool hasValue = false;
        // The first '=' of a "--" argument ends the name; later ones belong to the value, as in
        // --wav=a=b.wav. A "-h=1" is not split and so is unknown.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        const OptionRow* row = find(arg);
        if (!row) {
            error = "unknown option '" + std::string(argv[i]) + "' (try --help)";
            return false;
        }
        if (!row->value && hasValue) {
            error = std::string(arg) + " takes no value";
            return false;
        }
        // "--scale=" counts as having a value, an empty one, and goes to the row's check instead
        // of swallowing the next argument.
        if (row->value && !hasValue) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            // Moving i keeps the loop from reading the value as an option. Whatever follows is
            // taken, so after --wav even "--mute" is a file name.
            value = argv[++i];
        }
        std::string expected;
        if (!row->apply(o, value, expected)) {
            error = std::string(arg) + ": bad value '" + std::string(value) + "' (" + expected + ")";
            return false;
        }
    }
    // From here on options are compared with each other. This waits until the loop is over so that
    // their order on the command line makes no difference.
    if (o.headless && o.window) {
        error = "--headless and --window ask for opposite things: give one";
        return false;
    }
    if (o.headless && !o.presentLog.empty()) {
        error = "--present-log logs the window's presents: --headless has no window";
        return false;
    }
    // Relies on traceKinds being zero when no kinds were chosen.
    if (o.traceKinds && o.trace.empty()) {
        error = "--trace-only needs --trace FILE";
        return false;
    }
    // Equal times are refused too: starting at 5 and stopping at 5 leaves no span to write.
    if (o.startAt && o.stopAfter && *o.startAt >= *o.stopAfter) {
        error = "--start-at must come before --stop-after: nothing would be written";
        return false;
    }
    if (o.startAt) {
        for (const auto* shots : {&o.screenshots, &o.viewShots}) {
            for (const Screenshot& s : *shots) {
                // Only shots given as a time can be judged here. Frame numbers and 'last' have no
                // `at` and pass. A shot at exactly the start time is accepted.
                if (s.at && *s.at < *o.startAt) {
                    // The address of the list being walked tells which of the two options to name.
                    error = std::string(shots == &o.screenshots ? "--screenshot" : "--view-shot") + " " +
                            s.file + ": its time comes before --start-at";
                    return false;
                }
            }
        }
    }
    if (o.noPlayer && !o.music.empty()) {
        error = "--music needs the player that --no-player leaves out: give one";
        return false;
    }
    return true;
}

static std::string optionsText() {
    return "Numbers are plain decimal; seconds take at most 6 decimals. Outputs are checked before the run, "
           "links followed as the open follows them: none may be an input (--music, or a link to it), a file the "
           "program reads in the DOS folder (or a link to one), in the installed data folder, or another output.";
}

// Lays out the table as two columns, the option with its value name on the left and the wrapped
// help from column 25 on, within 80. Sections follow the table's order, so rows of one group must
// stand together or its heading would appear twice.
std::string helpText(const std::string& name, const std::string& description) {
    constexpr std::size_t kColumn = 25, kWidth = 80;
    std::string text = "Usage: " + name + " [options]\n" + wrap(description, 0, kWidth) + "\n";
    const char* group = "";
    for (const OptionRow& row : kOptions) {
        const char* g = row.group ? row.group : "";
        // Compared by content, since equal literals need not share an address. The change from
        // "Machine" to the rows without a group gives just a blank line, as there is no heading to
        // print.
        if (std::string_view(g) != group) {
            text += std::string("\n") + (*g ? std::string(g) + ":\n" : "");
            group = g;
        } else if (!row.group && row.name == std::string_view("--help")) {
            text += "\n";
        }
        std::string head = std::string("  ") + row.name;
        if (row.value) head += std::string(" ") + row.value;
        // Pads to the help column but leaves at least one blank: "  --mute" grows from 8 to 25
        // characters, while a head of 25 or more would get one blank and push its help to the
        // right.
        head.resize(std::max(head.size() + 1, kColumn), ' ');
        std::string help = row.help;
        // KEYS in a row's help is a placeholder, because the table holds fixed text and the names
        // come from pc::keyNames() at run time. It is filled in before wrapping so that the long
        // list is broken into lines too.
        if (auto k = help.find("KEYS"); k != std::string::npos) help.replace(k, 4, pc::keyNames());
        text += head + wrap(help, kColumn, kWidth) + "\n";
    }
    text += "\n" + wrap(optionsText(), 0, kWidth) + "\n";
    text += wrap("Without a display the run is headless and leaves a contact sheet (NAME-contact.png).", 0, kWidth) +
            "\n" + wrap(kExitStatuses, 0, kWidth) + "\n";
    return text;
}

}  // namespace host
