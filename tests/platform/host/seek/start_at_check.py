"""Runs that begin at a moment (--start-at) against whole runs of the same
program: the frame log is the whole run's tail from the first frame whose
scan-out begins at or after the moment, the WAV the whole run's from the
moment's sample, standard output a tail of the whole run's, a still at the
moment the same picture; a video starts at 0 with the frame on screen at the
moment and its sound in step.
   start_at_check.py PROGRAM --dir DIR [options for every run]"""
import os
import sys
import tempfile
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../support"))
from media import bounded, correlation, envelope, pcm, probe, psnr, samples  # noqa: E402

prog = sys.argv[1]
extra = sys.argv[2:]
name = os.path.basename(prog)
failures = []
RATE = 44100


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def run(*args):
    return bounded([prog, "--headless", "--console", "stdout", *extra, *args], capture_output=True)


def frames_of(path):
    return [line.split() for line in open(path)]


def wav_frames(path):
    with wave.open(path) as w:
        return w.readframes(w.getnframes())


def sample_at(seconds):
    """The sample frame at a time, rounded to the nearest, as the PC places sound."""
    us = round(seconds * 1e6)
    return (us * RATE + 500_000) // 1_000_000


# Moments: the first frame, a frame's middle, the intro's flash, scenes late in
# each show, a moment on a frame boundary (found in the log below).
if name == "intro":
    bound, moments, clip = [], ["0.005", "3.84", "7.25", "12", "20.5", "25.5"], ("12", "17")
else:
    bound, moments, clip = ["--press", "esc@40"], ["0.3", "9.99", "21", "33.333"], ("10", "13")

with tempfile.TemporaryDirectory() as work:
    full_log, full_wav = os.path.join(work, "full.log"), os.path.join(work, "full.wav")
    full = run(*bound, "--frame-log", full_log, "--wav", full_wav)
    check(full.returncode == 0, "the whole run ends by itself (exit %d)" % full.returncode)
    frames = frames_of(full_log)
    ends = [int(f[1]) for f in frames]
    starts = [0] + ends[:-1]
    whole_wav = wav_frames(full_wav)
    # A moment exactly on a frame's start: that frame is the first written.
    moments.append("%d.%06d" % divmod(starts[len(starts) // 2], 1_000_000))

    for t in moments:
        us = round(float(t) * 1e6)
        log, wav = os.path.join(work, "t.log"), os.path.join(work, "t.wav")
        shot, whole_shot = os.path.join(work, "t.png"), os.path.join(work, "w.png")
        r = run(*bound, "--start-at", t, "--frame-log", log, "--wav", wav, "--screenshot", "%ss:%s" % (t, shot))
        check(r.returncode == 0, "%s from %s s: the run ends as the whole run does (exit %d: %s)"
              % (name, t, r.returncode, r.stderr.decode().strip()))
        first = next(i for i, s in enumerate(starts) if s >= us)
        got = frames_of(log)
        check(got == frames[first:],
              "%s from %s s: the frame log is the whole run's from frame %d on (%d lines, first %s)"
              % (name, t, first, len(got), got[0][0] if got else "none"))
        n0 = sample_at(float(t))
        check(wav_frames(wav) == whole_wav[4 * n0:],
              "%s from %s s: the WAV is the whole run's from sample %d on" % (name, t, n0))
        check(full.stdout.endswith(r.stdout) and (r.stdout or not full.stdout),
              "%s from %s s: standard output is a tail of the whole run's (%d of %d bytes)"
              % (name, t, len(r.stdout), len(full.stdout)))
        run(*bound, "--screenshot", "%ss:%s" % (t, whole_shot))
        check(open(shot, "rb").read() == open(whole_shot, "rb").read(),
              "%s from %s s: the still at the moment is the whole run's" % (name, t))

    # A video from the moment: its times from 0, the frame on screen at the
    # moment first, every frame after it at its time, the sound in step.
    t, stop = clip
    mp4, wav, first_shot = (os.path.join(work, n) for n in ("clip.mp4", "clip.wav", "first.png"))
    r = run(*bound, "--start-at", t, "--stop-after", stop, "--record", mp4, "--wav", wav,
            "--view-size", "640x480", "--view-shot", "%ss:%s" % (t, first_shot))
    check(r.returncode == 124, "%s %s to %s s recorded (exit %d: %s)" % (name, t, stop, r.returncode,
                                                                       r.stderr.decode().strip()))
    length = float(stop) - float(t)
    d = probe(mp4, "-show_entries", "format=duration:stream=duration,start_time")
    check(all(abs(float(v) - length) < 0.001 for v in d["duration"]) and
          all(abs(float(v)) < 1e-6 for v in d["start_time"]),
          "the clip and both streams start at 0 and last %.1f s: %s %s" % (length, d["duration"], d["start_time"]))
    t_us, stop_us = round(float(t) * 1e6), round(float(stop) * 1e6)
    # The frames that end by the switch-off, as in a whole run's video.
    shown = [i for i in range(len(frames)) if t_us < ends[i] <= stop_us]
    pts = [float(v) for v in probe(mp4, "-select_streams", "v", "-show_entries", "packet=pts_time")["pts_time"]]
    want = [max(starts[i] - t_us, 0) / 1e6 for i in shown]
    worst = max((abs(a - b) for a, b in zip(pts, want)), default=1.0)
    check(len(pts) == len(want) and worst < 2e-5,
          "one video frame for each frame on screen from %s s to %s s (%d, want %d), each at its time (worst %.1f us)"
          % (t, stop, len(pts), len(want), worst * 1e6))
    decoded = os.path.join(work, "decoded.png")
    bounded(["ffmpeg", "-v", "error", "-i", mp4, "-frames:v", "1", decoded], check=True)
    p = psnr(decoded, first_shot)
    check(p >= 35, "the clip's first picture is the frame on screen at %s s: PSNR %.1f dB" % (t, p))
    clip_sound = pcm(mp4)
    n0 = sample_at(float(t))
    stopped_wav = os.path.join(work, "stopped.wav")
    run(*bound, "--stop-after", stop, "--wav", stopped_wav)
    check(wav_frames(wav) == wav_frames(stopped_wav)[4 * n0:],
          "the clip's WAV is that of the whole run to %s s from %s s on" % (stop, t))
    block = 441
    a, b = envelope(clip_sound, block), envelope(samples(wav_frames(wav)), block)
    scores = {lag: correlation(a[max(lag, 0):], b[max(-lag, 0):]) for lag in range(-5, 6)}
    best = max(scores, key=scores.get)
    check(scores[0] > 0.95 and best == 0,
          "the clip's sound is in step with the whole run's from %s s: correlation %.3f, best at %d ms"
          % (t, scores[0], 10 * best))

    # Moments the run cannot give.
    end_s = ends[-1] / 1e6
    r = run(*bound, "--start-at", "%.3f" % (end_s + 5))
    err = r.stderr.decode()
    check(r.returncode != 0 and "--start-at %g" % round(end_s + 5, 3) in err and "before that moment" in err,
          "a moment after the run's end is a line naming it and a non-zero status (%d: %s)"
          % (r.returncode, err.strip()))
    r = run("--start-at", "9", "--stop-after", "9")
    check(r.returncode == 2 and b"--start-at" in r.stderr, "--start-at not before --stop-after is a bad option")
    r = run("--start-at", "9", "--stop-after", "10", "--screenshot", "8.5s:" + os.path.join(work, "x.png"))
    check(r.returncode == 2 and b"before --start-at" in r.stderr and not os.path.exists(os.path.join(work, "x.png")),
          "a still timed before --start-at is a bad option")
    r = run("--start-at", "9", "--stop-after", "10", "--screenshot", "3:" + os.path.join(work, "y.png"))
    check(r.returncode == 124 and b"frame 3 came before --start-at" in r.stderr,
          "a still of a frame before --start-at is named at the end (%s)" % r.stderr.decode().strip())
    for bad in ("-1", "1e3", "x", ""):
        r = run("--start-at", bad)
        check(r.returncode == 2 and b"--start-at" in r.stderr, "--start-at '%s' is a bad value" % bad)

print("%d failed" % len(failures) if failures else "all passed")
sys.exit(1 if failures else 0)
