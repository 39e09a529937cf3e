# An X server of one's own for a script, sourced: start_xvfb SCREEN LOG
# starts Xvfb with a screen of SCREEN (WxHxDEPTH) on a display number it
# chooses itself (so servers started side by side never take the same one),
# waits until it accepts clients, sets `xvfb` to its pid and exports DISPLAY.
# Its output goes to LOG. Returns 1 when no server came up (see LOG).
start_xvfb() {
    local screen=$1 log=$2 ready number=
    ready=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$ready" >"$log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
        number=$(sed -n '/^[0-9][0-9]*$/p' "$ready")
        [ -n "$number" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$ready"
    [ -n "$number" ] || return 1
    export DISPLAY=":$number"
}
