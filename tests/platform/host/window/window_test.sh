#!/usr/bin/env bash
# A program in a real window under Xvfb, started here: it presents its frames in
# order (the pace is reported), exits as the headless run does, and the screenshot key writes a
# PNG equal to a frame of the headless run.
#   window_test.sh [--pause] PROGRAM [program options...]
# With --pause the run is paused, stepped three frames, resumed and run fast
# for a moment with the window's keys: the frames stay those of the headless
# run; only their wall times change.
set -uo pipefail
pause=
if [ "${1:-}" = --pause ]; then
    pause=1
    shift
fi
prog=$1
shift
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=../../../../tools/xvfb.sh
. "$here/../../../../tools/xvfb.sh"
# shellcheck source=../../../support/bounded.sh
. "$here/../../../support/bounded.sh"
xvfb_session 1024x768x24 || exit 1
# Under the sanitizers: leaks of the system libraries behind SDL are not ours.
export LSAN_OPTIONS="suppressions=$here/../lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The card overlay's key, then the screenshot key, pressed once the window is up
# (the overlay is drawn in the window only, never into frames or screenshots);
# keys go to the window under the pointer.
(
    for _ in $(seq 50); do
        sleep 0.2
        if xdotool search --name "$(basename "$prog")" >/dev/null 2>&1; then break; fi
    done
    sleep 1.5
    xdotool mousemove 512 384 key F3 key F12 >/dev/null 2>&1
    if [ -n "$pause" ]; then
        sleep 0.3
        xdotool key alt+Pause >/dev/null 2>&1
        sleep 0.7
        xdotool search --name "paused" >/dev/null 2>&1 && echo yes >"$work/title-paused"
        before=$(wc -l <"$work/present.log")
        for _ in 1 2 3; do
            xdotool key alt+period >/dev/null 2>&1
            sleep 0.4
        done
        sleep 0.3
        after=$(wc -l <"$work/present.log")
        echo $((after - before)) >"$work/steps"
        xdotool key alt+p >/dev/null 2>&1
        sleep 0.3
        xdotool keydown alt+F12 >/dev/null 2>&1
        sleep 0.2
        xdotool search --name "fast" >/dev/null 2>&1 && echo yes >"$work/title-fast"
        xdotool keyup alt+F12 >/dev/null 2>&1
    fi
) &
keys=$!

# The smallest window: the test is about pacing and frames, not about scaling,
# and a sanitized build on a small machine must still keep the pace. The
# screenshot is the picture as seen: at the window's size, or at --view-size
# when given (the paused run gives it).
shot_size=()
[ -n "$pause" ] && shot_size=(--view-size 400x300)
(cd "$work" && bounded 120 "the window run" "$prog" --window --scale 1 --mute --present-log "$work/present.log" \
    --frame-log "$work/window.log" --screenshot-dir "$work/shots" "${shot_size[@]}" "$@" \
    >"$work/window.out" 2>"$work/window.err")
window_status=$?
wait "$keys"
bounded 120 "the headless run" "$prog" --headless --frame-log "$work/headless.log" "$@" >"$work/headless.out" \
    2>"$work/headless.err"
headless_status=$?

echo "window exit $window_status, headless exit $headless_status"
if [ "$window_status" != "$headless_status" ]; then
    echo "FAIL: the window run exits $window_status, the headless run $headless_status"
    cat "$work/window.err"
    exit 1
fi
# The same frame as a view shot of the headless run, at the screenshot's size.
shot=$(sed -n 's/^.*: screenshot .* (frame \([0-9]*\), \([0-9]*x[0-9]*\))$/\1 \2/p' "$work/window.err" | head -n 1)
if [ -n "$shot" ]; then
    echo "$shot" >"$work/shot-frame"
    bounded 120 "the view shot's run" "$prog" --headless --view-shot "${shot% *}:$work/view-shot.png" \
        --view-size "${shot#* }" "$@" \
        >"$work/view-shot.out" 2>"$work/view-shot.err" || cat "$work/view-shot.err"
fi
/usr/bin/python3 "$here/window_check.py" ${pause:+--paused} "$work"
