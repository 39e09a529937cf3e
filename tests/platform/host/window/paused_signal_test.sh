#!/usr/bin/env bash
# A program in a window under Xvfb, started here, paused with the window's key,
# then sent SIGTERM: the pause lets go, the program exits 143 and leaves its
# outputs complete, as an unpaused run does.
#   paused_signal_test.sh PROGRAM [program options...]
set -uo pipefail
prog=$1
shift
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=../../../../tools/xvfb.sh
. "$here/../../../../tools/xvfb.sh"
xvfb_session 1024x768x24 || exit 1
export LSAN_OPTIONS="suppressions=$here/../lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Bounded in virtual time whatever happens.
(cd "$work" && exec "$prog" --window --scale 1 --mute --wav "$work/run.wav" --frame-log "$work/run.log" \
    --stop-after 120 "$@" >"$work/out.txt" 2>"$work/err.txt") &
program=$!
# A second of sound written: the window is up and the run under way.
for _ in $(seq 300); do
    [ "$(stat -c %s "$work/run.wav" 2>/dev/null || echo 0)" -gt $((80 + 44100 * 4)) ] && break
    sleep 0.1
done
# Keys go to the window under the pointer.
paused=
for _ in $(seq 20); do
    xdotool mousemove 512 384 key alt+p >/dev/null 2>&1
    sleep 0.5
    if xdotool search --name "paused" >/dev/null 2>&1; then
        paused=1
        break
    fi
done
[ -n "$paused" ] || { cat "$work/err.txt"; echo "FAIL: the window never said it was paused"; exit 1; }
kill -TERM "$program"
status=
for _ in $(seq 100); do
    if ! kill -0 "$program" 2>/dev/null; then
        wait "$program"
        status=$?
        break
    fi
    sleep 0.1
done
program_pid=$program
program=
if [ -z "$status" ]; then
    kill -9 "$program_pid" 2>/dev/null
    echo "FAIL: the paused program did not end within 10 s of SIGTERM"
    exit 1
fi
echo "exit $status"
cat "$work/err.txt"
[ "$status" = 143 ] || { echo "FAIL: SIGTERM while paused exits $status, not 143"; exit 1; }
python3 - "$work/run.wav" "$work/run.log" <<'PY' || exit 1
import struct, sys
wav = open(sys.argv[1], "rb").read()
riff, data = struct.unpack_from("<I", wav, 4)[0], struct.unpack_from("<I", wav, 76)[0]
if riff != len(wav) - 8 or data != len(wav) - 80 or data < 44100 * 4:
    sys.exit(f"FAIL: the WAV header says {data} bytes of {len(wav) - 80}")
log = open(sys.argv[2]).read()
if not log.endswith("\n") or any(len(l.split()) != 6 for l in log.splitlines()):
    sys.exit("FAIL: the frame log is cut")
print("outputs complete:", data // 4, "frames of sound,", len(log.splitlines()), "frames logged")
PY
