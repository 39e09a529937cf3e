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
# shellcheck source=window_run.sh
. "$here/window_run.sh"
xvfb_session 1024x768x24 || exit 1
export LSAN_OPTIONS="suppressions=$here/../lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

start_window_run "$prog" "$@"
# A second of sound written: the window is up and the run under way.
wait_for_sound 1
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
wait_for_end 10
if [ -z "$status" ]; then
    echo "FAIL: the paused program did not end within 10 s of SIGTERM"
    exit 1
fi
echo "exit $status"
cat "$work/err.txt"
[ "$status" = 143 ] || { echo "FAIL: SIGTERM while paused exits $status, not 143"; exit 1; }
check_outputs 1 || exit 1
