"""Checks of the window's seeks (see window_seek_test.sh): each step's frame is
the frame on screen at its moment, worked out from the frame before it, and
its screenshot is the headless run's view shot of that frame.
   window_seek_check.py PROGRAM WORK STATUS [program options...]"""
import glob
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "window"))
from window_check import png_rgb  # noqa: E402

prog, work, status, extra = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


ends = [int(line.split()[1]) for line in open(os.path.join(work, "native.log"))]
starts = [0] + ends[:-1]


def frame_at(us):
    return next(i for i in range(len(ends)) if starts[i] <= us < ends[i])


steps = [line.split() for line in open(os.path.join(work, "steps"))]
check(len(steps) == 7 and all(len(s) == 2 and s[1].isdigit() for s in steps), "every step saw a frame: %s" % steps)
if len(steps) == 7 and all(len(s) == 2 and s[1].isdigit() for s in steps):
    shown = int(steps[0][1])
    check(shown > 300, "paused some seconds in, at frame %d" % shown)
    for n, (what, frame) in enumerate(steps[1:6], start=1):
        frame = int(frame)
        if what == "back":
            want = frame_at(max(0, ends[shown] - 5_000_000))
        elif what == "forward":
            want = frame_at(ends[shown] + 5_000_000)
        elif what == "frame-back":
            want = shown - 1
        else:
            want = 0
        check(frame == want, "%s from frame %d shows frame %d (want %d)" % (what, shown, frame, want))
        shot = os.path.join(work, "step-%d.png" % n)
        native = os.path.join(work, "native-%d.png" % n)
        # The screenshot key saves the picture as seen, at --view-size (as the test script gives it).
        subprocess.run([prog, "--headless", *extra, "--view-size", "320x240", "--view-shot", "%d:%s" % (frame, native)],
                       capture_output=True)
        check(os.path.exists(shot) and os.path.exists(native) and png_rgb(shot) == png_rgb(native),
              "%s: the screenshot is the headless run's view of frame %d" % (what, frame))
        shown = frame
    playing = int(steps[6][1])
    check(playing > 60, "played on from the start: at frame %d 2 s later" % playing)

err = open(os.path.join(work, "window.err")).read()
check(status == 143, "the run ends at SIGTERM (exit %d)" % status)
check("silent" not in err, "the window has its sound device: %r" % err.strip())
# The sound after the seeks, as the record key took it: there, and as long as the pictures.
videos = sorted(glob.glob(os.path.join(work, "videos", "*.mp4")))
check(len(videos) == 1, "one video recorded after the seeks: %s" % videos)
if videos:
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", videos[0], "-f", "s16le", "-ac", "2", "-ar", "44100", "-"],
                         capture_output=True).stdout
    samples = struct.unpack("<%dh" % (len(raw) // 2), raw)
    level = sum(abs(v) for v in samples) / max(1, len(samples))
    seconds = len(samples) / 2 / 44100
    check(seconds > 1.5 and level > 100, "the video's sound plays: %.2f s at a mean level of %.0f" % (seconds, level))
print("%d failed" % len(failures) if failures else "all passed")
sys.exit(1 if failures else 0)
