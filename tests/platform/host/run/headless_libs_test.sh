#!/usr/bin/env bash
# A headless run loads no display or sound library; a run that asks for a
# window does (which shows that the check sees them).
# Usage: headless_libs_test.sh PROGRAM [ARGS...]
set -uo pipefail
program=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../support/bounded.sh
. "$here/../../../support/bounded.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Under the sanitizers: leaks of the system libraries behind SDL (its session
# bus, when it finds no display) are not ours.
export LSAN_OPTIONS="suppressions=$here/../lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
display_or_sound='lib(SDL2|X11|xcb|Xext|asound|pulse|wayland|GL|EGL|vulkan|drm|gbm)[-.]'

loaded() {  # the shared libraries a run initialised, one a line
    grep -o 'calling init: .*' "$1" | sed 's/calling init: //'
}

failures=0
status=0
bounded 60 "the headless run" env LD_DEBUG=libs DISPLAY= WAYLAND_DISPLAY= "$program" --headless "$@" > /dev/null \
    2> "$work/headless.err" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 124 ] || { echo "FAIL: the headless run ended with $status"; failures=$((failures + 1)); }
if [ "$(loaded "$work/headless.err" | wc -l)" -eq 0 ]; then
    echo "FAIL: LD_DEBUG showed no library at all"
    failures=$((failures + 1))
elif loaded "$work/headless.err" | grep -E "$display_or_sound"; then
    echo "FAIL: the headless run loaded the libraries above"
    failures=$((failures + 1))
fi
# A display that is not there: the window host is loaded, finds no display,
# and the run goes on headless.
status=0
bounded 60 "the run without a display" env LD_DEBUG=libs DISPLAY=:65000 "$program" "$@" \
    --contact-sheet "$work/sheet.png" > /dev/null 2> "$work/window.err" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 124 ] || {
    echo "FAIL: the run without a display ended with $status"
    failures=$((failures + 1))
}
if ! loaded "$work/window.err" | grep -qE 'libSDL2[-.]'; then
    echo "FAIL: a run that asked for a window did not load SDL"
    failures=$((failures + 1))
fi
if [ "$failures" -eq 0 ]; then
    echo "1 passed, 0 failed"
    exit 0
fi
exit 1
