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
# shellcheck source=window_run.sh
. "$here/window_run.sh"
xvfb_session 1024x768x24 || exit 1
export LSAN_OPTIONS="suppressions=$here/../lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

start_window_run "$prog" "$@"
# Two seconds of sound written: the run is well under way.
wait_for_sound 2
kill -9 "$xvfb"
xvfb=
wait_for_end 30
if [ -z "$status" ]; then
    echo "FAIL: the program did not end after its display went away"
    exit 1
fi
echo "exit $status"
cat "$work/err.txt"
if [ "$status" != 3 ]; then
    echo "FAIL: a lost display exits $status, not 3"
    exit 1
fi
check_outputs 2 || exit 1
