#!/usr/bin/env bash
# The picture in the window as the X server holds it, read back at a few
# moments of a run: each is the headless run's view shot of a frame presented
# about then, pixel for pixel (the window draws and sends only the rows that
# changed: no row may stay from an older frame).
#   window_picture_test.sh GRAB PROGRAM MS,MS,... [program options...]
set -uo pipefail
grab=$1
prog=$2
moments=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=../../../../tools/xvfb.sh
. "$here/../../../../tools/xvfb.sh"
# shellcheck source=../../../support/bounded.sh
. "$here/../../../support/bounded.sh"
xvfb_session 1280x1024x24 || exit 1
export LSAN_OPTIONS="suppressions=$here/../lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The first window at --scale 3: 960x720, where rows down and across are mixed.
IFS=, read -r -a at <<<"$moments"
bounded 120 "the grab" "$grab" grab "Korvex $(basename "$prog")" "${at[@]}" "$work" >"$work/grabs.txt" &
grabber=$!
bounded 120 "the window run" "$prog" --window --scale 3 --mute --present-log "$work/present.log" "$@" \
    >"$work/window.out" 2>"$work/window.err"
wait "$grabber" || { echo "FAIL: the window's pixels were not read"; cat "$work/window.err"; exit 1; }

# Frames presented from 100 ms before each moment to 50 ms after it (the
# present log counts from the window's opening, the grab from its mapping).
shots=()
while read -r i ms w h; do
    [ "$w" = 960 ] && [ "$h" = 720 ] || { echo "FAIL: the window is ${w}x${h}, not 960x720"; exit 1; }
    while read -r frame us; do
        if [ $((us / 1000)) -ge $((ms - 100)) ] && [ $((us / 1000)) -le $((ms + 50)) ]; then
            shots+=(--view-shot "$frame:$work/shot-$frame.png")
            echo "$frame" >>"$work/near-$i"
        fi
    done <"$work/present.log"
done <"$work/grabs.txt"
[ "${#shots[@]}" -gt 0 ] || { echo "FAIL: no frames presented near the moments read"; exit 1; }
bounded 120 "the headless run" "$prog" --headless --view-size 960x720 "${shots[@]}" "$@" \
    >"$work/headless.out" 2>"$work/headless.err"

failed=0
while read -r i ms w h; do
    candidates=()
    [ -f "$work/near-$i" ] && while read -r frame; do candidates+=("$work/shot-$frame.png"); done <"$work/near-$i"
    match=$("$grab" same "$work/grab-$i.rgb" "$w" "$h" "${candidates[@]}")
    if [ -n "$match" ]; then
        echo "at $ms ms the window shows $(basename "$match" .png | sed 's/shot-/frame /') as the headless view shot"
    else
        echo "FAIL: at $ms ms the window shows none of the frames presented then (${#candidates[@]} looked at)"
        failed=1
    fi
done <"$work/grabs.txt"
exit "$failed"
