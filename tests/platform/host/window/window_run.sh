# A program run in a window with a WAV and a frame log, for the scripts that
# end such a run from outside; sourced after xvfb_session (`work`, `program`).
#   start_window_run PROGRAM [options...]   in the background, `program` its pid
#   wait_for_sound SECONDS                  until that much sound is written
#   wait_for_end SECONDS                    sets `status`, or leaves it empty and
#                                           kills the program when it has not ended
#   check_outputs SECONDS                   the WAV's header covers what was written
#                                           (at least SECONDS of it), the frame log
#                                           ends on a whole line
start_window_run() {
    local prog=$1
    shift
    # Bounded in virtual time whatever happens.
    (cd "$work" && exec "$prog" --window --scale 1 --mute --wav "$work/run.wav" --frame-log "$work/run.log" \
        --stop-after 120 "$@" >"$work/out.txt" 2>"$work/err.txt") &
    program=$!
}

wait_for_sound() {
    for _ in $(seq 300); do
        [ "$(stat -c %s "$work/run.wav" 2>/dev/null || echo 0)" -gt $((80 + $1 * 44100 * 4)) ] && return 0
        sleep 0.1
    done
}

wait_for_end() {
    local pid=$program
    status=
    for _ in $(seq $(($1 * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            status=$?
            break
        fi
        sleep 0.1
    done
    program=
    [ -n "$status" ] || kill -9 "$pid" 2>/dev/null
}

check_outputs() {
    python3 - "$work/run.wav" "$work/run.log" "$1" <<'PY'
import struct, sys
wav = open(sys.argv[1], "rb").read()
riff, data = struct.unpack_from("<I", wav, 4)[0], struct.unpack_from("<I", wav, 76)[0]
if riff != len(wav) - 8 or data != len(wav) - 80 or data < int(sys.argv[3]) * 44100 * 4:
    sys.exit(f"FAIL: the WAV header says {data} bytes of {len(wav) - 80}")
log = open(sys.argv[2]).read()
if not log.endswith("\n") or any(len(l.split()) != 6 for l in log.splitlines()):
    sys.exit("FAIL: the frame log is cut")
print("outputs complete:", data // 4, "frames of sound,", len(log.splitlines()), "frames logged")
PY
}
