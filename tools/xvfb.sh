# An X server of one's own for a script, sourced: start_xvfb SCREEN LOG
# starts Xvfb with a screen of SCREEN (WxHxDEPTH) on a display number it
# chooses itself (so servers started side by side never take the same one),
# waits until it accepts clients, sets `xvfb` to its pid and exports DISPLAY.
# Its output goes to LOG. When no server comes up it prints LOG and says so
# on stderr, and returns 1.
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
    if [ -z "$number" ]; then
        cat "$log"
        echo "$(basename "$0"): Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$number"
}

# A script's scratch folder and X server, sourced: xvfb_session SCREEN sets
# `work` to a new folder, starts the server into "$work/xvfb.log" as
# start_xvfb does, and leaves an EXIT trap that kills the program whose pid
# the script puts in `program` (if any), stops the server and removes the
# folder. Returns 1 when no server comes up.
xvfb_session() {
    work=$(mktemp -d)
    xvfb=
    program=
    trap xvfb_session_end EXIT
    start_xvfb "$1" "$work/xvfb.log"
}
xvfb_session_end() {
    [ -n "$program" ] && kill -9 "$program" 2>/dev/null
    [ -n "$xvfb" ] && kill -9 "$xvfb" 2>/dev/null
    rm -rf "$work"
}
