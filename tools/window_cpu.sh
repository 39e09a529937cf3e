#!/usr/bin/env bash
# The window's CPU use: the intro in a real window under a fresh Xvfb, from its
# start to its end, with the CPU time of the process (every thread, user +
# system) over its wall time, for the whole run and for the plasma scene.
#   tools/window_cpu.sh [-n RUNS] [BUILD_DIR] [-- intro options...]
# Defaults: 3 runs, build/, the first window size (--scale 3: 960x720 on the
# 1920x1080 screen), --mute. The X server's own work (Xvfb copying the picture)
# is not in the program's figure; it is shown on a line of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=3
if [ "${1:-}" = -n ]; then
    runs=$2
    shift 2
fi
build=$root/build
if [ $# -gt 0 ] && [ "$1" != -- ]; then
    build=$1
    shift
fi
[ "${1:-}" = -- ] && shift
intro=$build/intro/intro
[ -x "$intro" ] || { echo "window_cpu.sh: no $intro (build first)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "window_cpu.sh: Xvfb is needed (apt-get install xvfb)" >&2; exit 2; }

# shellcheck source=xvfb.sh
. "$root/tools/xvfb.sh"
xvfb_session 1920x1080x24 || exit 1

python3 - "$runs" "$xvfb" "$work" "$intro" --window --mute --dir "$build/intro" "$@" <<'EOF'
import glob, os, statistics, subprocess, sys, time

runs, xvfb, work, cmd = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4:]
# The plasma scene: frames 240-639, virtual 4.00-10.68 s (docs/intro.md).
PLASMA = (240, 639)
tick = os.sysconf("SC_CLK_TCK")

def cpu_ns(pid):
    """On-CPU time of every live thread of pid, in ns (schedstat)."""
    total = 0
    for f in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(f) as s:
                total += int(s.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total

def ticks(pid):
    with open(f"/proc/{pid}/stat") as s:
        fields = s.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime

whole, plasma, server = [], [], []
for run in range(runs):
    log = os.path.join(work, f"present-{run}.log")
    x0 = ticks(xvfb)
    t0 = time.monotonic()
    p = subprocess.Popen(cmd + ["--present-log", log], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    samples = []
    while True:
        pid, status, ru = os.wait4(p.pid, os.WNOHANG)
        if pid:
            break
        samples.append((time.monotonic() - t0, cpu_ns(p.pid)))
        time.sleep(0.005)
    wall = time.monotonic() - t0
    x1 = ticks(xvfb)
    err = p.stderr.read().decode(errors="replace")
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"window_cpu.sh: the intro exited {code}: {err.strip()}")
    with open(log) as f:
        shown = {int(a): int(b) / 1e6 for a, b in (line.split() for line in f)}
    # The present log counts from the window's opening; the process ends just
    # after the last present: that lines the two clocks up (within a few ms).
    offset = samples[-1][0] - max(shown.values())
    def cpu_at(t):
        best = min(samples, key=lambda s: abs(s[0] - t))
        return best[1] / 1e9
    a, b = shown[PLASMA[0] - 1] + offset, shown[PLASMA[1]] + offset
    plasma.append((cpu_at(b) - cpu_at(a)) / (b - a) * 100)
    whole.append((wall, ru.ru_utime + ru.ru_stime))
    server.append((x1 - x0) / tick / wall * 100)

def line(name, values):
    values = sorted(values)
    return f"{name}: median {statistics.median(values):.2f}%  (runs: {', '.join(f'{v:.2f}' for v in values)})"

print(f"{' '.join(cmd)}  ({runs} runs)")
print(f"whole intro: wall {statistics.median(w for w, _ in whole):.2f} s, "
      f"CPU {statistics.median(c for _, c in whole):.3f} s")
print(line("  window process, whole intro", [c / w * 100 for w, c in whole]))
print(line("  window process, plasma (frames 240-639)", plasma))
print(line("  Xvfb, whole intro (not in the figures above)", server))
EOF
