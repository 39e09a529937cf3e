#!/usr/bin/env bash
# The window's seek keys under Xvfb, started here: paused, a seek back, two
# seeks forward, a frame back and the restart each show the native frame of
# their moment (the screenshot key's PNG against a headless --view-shot of
# the frame the present log names), and the show plays on with its sound
# after them.
#   window_seek_test.sh PROGRAM --dir DIR
set -uo pipefail
prog=$1
shift
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=../../../../tools/xvfb.sh
. "$here/../../../../tools/xvfb.sh"
xvfb_session 1024x768x24 || exit 1
export LSAN_OPTIONS="suppressions=$here/../lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# A sound device that plays into nothing, at the pace of a real one.
export SDL_AUDIODRIVER=dummy

# The native frame log: each frame's time, to name the moment of each seek.
"$prog" --headless --frame-log "$work/native.log" "$@" >/dev/null 2>&1

last_shown() { tail -n 1 "$work/present.log" | cut -d' ' -f1; }
# After each key: the frame now shown and a screenshot of it.
step=0
after() {
    sleep 1.2
    xdotool key F12 >/dev/null 2>&1
    sleep 0.5
    step=$((step + 1))
    echo "$1 $(last_shown)" >>"$work/steps"
    newest=$(ls -t "$work/shots"/*.png 2>/dev/null | head -n 1)
    [ -n "$newest" ] && mv "$newest" "$work/step-$step.png"
}
(
    for _ in $(seq 50); do
        sleep 0.2
        if xdotool search --name "$(basename "$prog")" >/dev/null 2>&1; then break; fi
    done
    xdotool mousemove 512 384 >/dev/null 2>&1
    sleep 8
    xdotool key alt+p >/dev/null 2>&1
    sleep 0.5
    echo "paused $(last_shown)" >"$work/steps"
    xdotool key alt+Left >/dev/null 2>&1
    after back
    xdotool key alt+Right >/dev/null 2>&1
    after forward
    xdotool key alt+Right >/dev/null 2>&1
    after forward
    xdotool key alt+comma >/dev/null 2>&1
    after frame-back
    xdotool key alt+Home >/dev/null 2>&1
    after restart
    # Played again from the start: frames come, with the sound (recorded).
    xdotool key alt+p >/dev/null 2>&1
    sleep 0.5
    xdotool key alt+r >/dev/null 2>&1
    sleep 2.5
    xdotool key alt+r >/dev/null 2>&1
    sleep 1
    kill -TERM "$(cat "$work/pid")" 2>/dev/null
) &
keys=$!

(cd "$work" && exec "$prog" --window --scale 1 --present-log "$work/present.log" --screenshot-dir "$work/shots" \
    --capture-dir "$work/videos" --view-size 320x240 \
    "$@" >"$work/window.out" 2>"$work/window.err") &
echo $! >"$work/pid"
wait "$!"
status=$?
wait "$keys"
echo "playing $(last_shown)" >>"$work/steps"
echo "window exit $status"
cat "$work/window.err"
/usr/bin/python3 "$here/window_seek_check.py" "$prog" "$work" "$status" "$@"
