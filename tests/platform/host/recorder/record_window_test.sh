#!/usr/bin/env bash
# The record key in a real window under Xvfb, started here: Alt+R starts
# a numbered recording (the title says so), again stops it; one still running
# when the run ends is finished with it. Both files play.
#   record_window_test.sh PROGRAM [program options...]
set -uo pipefail
prog=$1
shift
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=../../../../tools/xvfb.sh
. "$here/../../../../tools/xvfb.sh"
# shellcheck source=../../../support/bounded.sh
. "$here/../../../support/bounded.sh"
xvfb_session 1024x768x24 || exit 1
export LSAN_OPTIONS="suppressions=$here/../lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

name=$(basename "$prog")
# Ctrl+Alt+F5 never reaches a window here: the X server keeps Ctrl+Alt+Fn for
# switching consoles. Alt+R is the same key to the window.
(
    for _ in $(seq 50); do
        sleep 0.2
        if xdotool search --name "$name" >/dev/null 2>&1; then break; fi
    done
    sleep 1.5
    xdotool mousemove 512 384 key alt+r >/dev/null 2>&1
    sleep 1
    xdotool search --name "^Korvex $name - .* - recording" >"$work/title-while-recording" 2>/dev/null
    xdotool key alt+r >/dev/null 2>&1
    sleep 0.5
    xdotool key alt+r >/dev/null 2>&1
) &
keys=$!
(cd "$work" && bounded 120 "the window run" "$prog" --window --scale 1 --mute --view-size 320x240 --capture-dir "$work/caps" "$@" \
    >"$work/out" 2>"$work/err")
status=$?
wait "$keys"
cat "$work/err"

fail=0
[ -s "$work/title-while-recording" ] || { echo "FAIL: the title did not say it was recording"; fail=1; }
for n in 0001 0002; do
    f="$work/caps/$name-$n.mp4"
    streams=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$f" 2>&1 | tr '\n' ' ')
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f" 2>/dev/null)
    # The window is muted, but a recording hears the music.
    loudest=$(ffmpeg -nostdin -v info -i "$f" -vn -af volumedetect -f null - 2>&1 | sed -n 's/.*max_volume: \(.*\) dB/\1/p')
    if [ "$streams" != "h264 aac " ] || ! awk -v d="${duration:-0}" 'BEGIN { exit !(d > 0.2) }'; then
        echo "FAIL: $f: streams '$streams', duration '$duration'"
        fail=1
    elif ! awk -v v="${loudest:--inf}" 'BEGIN { exit !(v != "-inf" && v + 0 > -40) }'; then
        echo "FAIL: $f: the sound is silent (loudest '$loudest' dB)"
        fail=1
    else
        echo "ok   $f: $streams$duration s, loudest $loudest dB"
    fi
done
echo "exit $status"
exit $fail
