"""A recording read back with ffprobe and ffmpeg: its streams, its length, its
frames against the frame log and a view shot, its sound against the WAV.
   record_check.py PROGRAM --dir DIR"""
import os
import pty
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../support"))
from media import LIMIT, bounded, correlation, envelope, pcm, probe, psnr  # noqa: E402

prog = sys.argv[1]
extra = sys.argv[2:]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def run(*args, timeout=LIMIT):
    return bounded([prog, "--headless", *extra, *args], capture_output=True, text=True, timeout=timeout)


with tempfile.TemporaryDirectory() as work:
    mp4, wav, log = (os.path.join(work, n) for n in ("show.mp4", "show.wav", "show.log"))
    shot, still = os.path.join(work, "view.png"), os.path.join(work, "still.png")
    at_time, by_number = os.path.join(work, "at.png"), os.path.join(work, "n.png")
    # Four seconds: the first picture stands still from about 2.1 s to the flash.
    seconds, still_frame = 4, 150
    r = run("--stop-after", str(seconds), "--record", mp4, "--wav", wav, "--frame-log", log,
            "--view-shot", "%d:%s" % (still_frame, shot), "--screenshot", "2.5s:" + at_time)
    check(r.returncode == 124, "the run stops at --stop-after (exit %d: %s)" % (r.returncode, r.stderr.strip()))
    frames = [line.split() for line in open(log)]

    s = probe(mp4, "-show_entries", "stream=codec_name,codec_type,width,height,pix_fmt,display_aspect_ratio")
    check(s.get("codec_name") == ["h264", "aac"], "streams are H.264 and AAC: %s" % s.get("codec_name"))
    check(s.get("width") == ["1440"] and s.get("height") == ["1080"], "the picture is the default view size")
    check(s.get("display_aspect_ratio") == ["4:3"] and s.get("pix_fmt") == ["yuv420p"], "4:3, yuv420p")

    d = probe(mp4, "-show_entries", "format=duration:stream=duration")
    frame_s = 1 / 59.98
    check(all(abs(float(v) - seconds) < frame_s for v in d["duration"]),
          "the file and both streams last the run's %d s within a frame: %s" % (seconds, d["duration"]))

    n = probe(mp4, "-select_streams", "v", "-count_packets", "-show_entries", "stream=nb_read_packets")
    check(n["nb_read_packets"] == [str(len(frames))],
          "one video frame per emulated frame: %s, the log %d" % (n["nb_read_packets"], len(frames)))

    # Each frame at its virtual time: from the end of the frame before (the log's
    # microseconds), across the change from 70.09 Hz to 59.98 Hz.
    pts = [float(v) for v in probe(mp4, "-select_streams", "v", "-show_entries", "packet=pts_time")["pts_time"]]
    starts = [0.0] + [int(f[1]) / 1e6 for f in frames[:-1]]
    worst = max((abs(a - b) for a, b in zip(pts, starts)), default=1.0)
    check(len(pts) == len(starts) and worst < 2e-5 and len({f[4] for f in frames}) > 1,
          "frames at their virtual times across refresh changes: worst %.1f us" % (worst * 1e6))

    # The same run gives the same file.
    again = os.path.join(work, "again.mp4")
    run("--stop-after", str(seconds), "--record", again)
    check(open(again, "rb").read() == open(mp4, "rb").read(), "the same run records the same file")

    # The frame picked by a time is the one on screen then: it began at or before it.
    pick = next(int(f[0]) for i, f in enumerate(frames)
                if (int(frames[i - 1][1]) if i else 0) <= 2_500_000 < int(f[1]))
    run("--stop-after", "3", "--screenshot", "%d:%s" % (pick, by_number))
    check(open(at_time, "rb").read() == open(by_number, "rb").read(),
          "a time picks the frame on screen at that moment (frame %d)" % pick)

    bounded(["ffmpeg", "-v", "error", "-i", mp4, "-vf", "select=eq(n\\,%d)" % still_frame, "-frames:v", "1",
                    still], check=True)
    p = psnr(still, shot)
    check(p >= 35, "decoded frame %d against its view shot: PSNR %.1f dB" % (still_frame, p))

    # Sound: the same level over time as the WAV, in step within a frame.
    block = 441  # 10 ms
    a, b = envelope(pcm(mp4), block), envelope(pcm(wav), block)
    check(abs(len(a) - len(b)) <= 2, "the sound lasts as long as the WAV's (%d, %d blocks)" % (len(a), len(b)))
    scores = {lag: correlation(a[max(lag, 0):], b[max(-lag, 0):]) for lag in range(-5, 6)}
    best = max(scores, key=scores.get)
    check(scores[0] > 0.95 and abs(best) <= 1,
          "the recorded sound follows the WAV: correlation %.3f, best at %d ms" % (scores[0], 10 * best))

    # Progress only on a terminal: virtual seconds and the speed against real time.
    check("real time" not in r.stderr, "no progress when stderr is not a terminal")
    controller, terminal = pty.openpty()
    p = bounded([prog, "--headless", *extra, "--stop-after", "12", "--record", os.path.join(work, "long.mp4")],
                stderr=terminal, stdout=subprocess.DEVNULL)
    os.close(terminal)
    shown = b""
    try:
        while chunk := os.read(controller, 4096):
            shown += chunk
    except OSError:
        pass
    os.close(controller)
    check(b"s of virtual time" in shown and b"x real time" in shown,
          "a long recording shows progress on a terminal: %r" % shown[-80:])

    mkv = os.path.join(work, "show.mkv")
    r = run("--stop-after", "1", "--record", mkv, "--view-size", "320x240")
    m = probe(mkv, "-show_entries", "format=format_name:stream=codec_name,width,height")
    check(r.returncode == 124 and m.get("format_name") == ["matroska,webm"] and m.get("codec_name") == ["h264", "aac"]
          and m.get("width") == ["320"], ".mkv: the same streams in Matroska at --view-size")

    # A signal stops the run and leaves a finished file (the run, bounded in
    # virtual time, is far from its end when the first frames are written).
    stopped = os.path.join(work, "stopped.mp4")
    p = subprocess.Popen([prog, "--headless", *extra, "--stop-after", "600", "--record", stopped,
                          "--view-size", "320x240"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + LIMIT
    while p.poll() is None and (not os.path.exists(stopped) or os.path.getsize(stopped) < 50_000):
        if time.monotonic() > deadline:
            p.kill()
            check(False, "the recording to stop by SIGTERM did not grow within %d s" % LIMIT)
            sys.exit(1)
        time.sleep(0.05)
    p.send_signal(signal.SIGTERM)
    try:
        err = p.communicate(timeout=LIMIT)[1]
    except subprocess.TimeoutExpired:
        p.kill()
        check(False, "the run did not end within %d s of SIGTERM" % LIMIT)
        sys.exit(1)
    st = probe(stopped, "-show_entries", "stream=codec_name:format=duration")
    check(p.returncode == 128 + signal.SIGTERM and st.get("codec_name") == ["h264", "aac"]
          and float(st["duration"][0]) > 0.5, "SIGTERM leaves a finished file (exit %d, %s, %s)"
          % (p.returncode, st.get("duration"), err.strip()))

    # Bad paths are bad options: exit 2 before the run, no file left.
    for path, what in ((os.path.join(work, "no", "such", "folder", "x.mp4"), "an unwritable path"),
                       (os.path.join(work, "show.avi"), "an unknown format")):
        r = run("--record", path, timeout=30)
        check(r.returncode == 2 and "--record" in r.stderr and not os.path.exists(path),
              "%s is exit 2 before the run (%d: %s)" % (what, r.returncode, r.stderr.strip()))
    r = run("--record", wav, "--wav", wav, timeout=30)
    check(r.returncode == 2 and "--wav" in r.stderr, "a --record path that is another output's is exit 2")

print("%d failed" % len(failures) if failures else "all passed")
sys.exit(1 if failures else 0)
