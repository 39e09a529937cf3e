#!/usr/bin/env bash
# A program in a window under Xvfb, started here; the X server goes away in the
# middle of the run: the program exits 3 and leaves its outputs complete.
#   lost_display_test.sh PROGRAM [program options...]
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
# Two seconds of sound written: the run is well under way.
for _ in $(seq 300); do
    [ "$(stat -c %s "$work/run.wav" 2>/dev/null || echo 0)" -gt $((80 + 2 * 44100 * 4)) ] && break
    sleep 0.1
done
kill -9 "$xvfb"
xvfb=
status=
for _ in $(seq 300); do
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
    echo "FAIL: the program did not end after its display went away"
    exit 1
fi
echo "exit $status"
cat "$work/err.txt"
if [ "$status" != 3 ]; then
    echo "FAIL: a lost display exits $status, not 3"
    exit 1
fi
python3 - "$work/run.wav" "$work/run.log" <<'PY' || exit 1
import struct, sys
wav = open(sys.argv[1], "rb").read()
riff, data = struct.unpack_from("<I", wav, 4)[0], struct.unpack_from("<I", wav, 76)[0]
if riff != len(wav) - 8 or data != len(wav) - 80 or data < 2 * 44100 * 4:
    sys.exit(f"FAIL: the WAV header says {data} bytes of {len(wav) - 80}")
log = open(sys.argv[2]).read()
if not log.endswith("\n") or any(len(l.split()) != 6 for l in log.splitlines()):
    sys.exit("FAIL: the frame log is cut")
print("outputs complete:", data // 4, "frames of sound,", len(log.splitlines()), "frames logged")
PY
