# Phases of a long job, sourced (./demo test): each phase's tools write into a
# log file of its own, and the person sees one line per phase with its result
# and time; a failed phase names its log and shows its last lines. At the end
# one line names every phase's result.
#   phase NAME LOG COMMAND...   run COMMAND, its output into LOG; its status
#   phase_skip NAME WHY         a phase that cannot run (what it needs failed)
#   phase_summary               the last line; status 0 when every phase passed
# A line adds what the log tells in short: tests passed or failed, fuzz runs.
phase_results=()
phase_failed=0
phase_began=$(date +%s.%N)

_phase_seconds() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }

# A short account from a log: test counts, fuzz runs, the web tests' tally.
_phase_note() {
    local log=$1 line
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
    if [ -n "$line" ]; then
        awk '{ printf "%d of %d tests failed", $4, $NF }' <<<"$line" | sed 's/^0 of \([0-9]*\) tests failed$/\1 tests passed/'
        return
    fi
    line=$(grep -E '^web: [0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1)
    [ -n "$line" ] && { echo "${line#web: }"; return; }
    line=$(grep -E '^Done [0-9]+ runs in' "$log" | tail -n 1)
    [ -n "$line" ] && { awk '{ print $2 " runs" }' <<<"$line"; return; }
    return 0
}

phase() {
    local name=$1 log=$2
    shift 2
    mkdir -p "$(dirname "$log")"
    local start status=0
    start=$(date +%s.%N)
    ( "$@" ) >"$log" 2>&1 </dev/null || status=$?
    local seconds note
    seconds=$(_phase_seconds "$start")
    note=$(_phase_note "$log")
    if [ "$status" = 0 ]; then
        printf '%-18s ok      %7s s%s\n' "$name" "$seconds" "${note:+  ($note)}" >&2
        phase_results+=("$name ok")
    else
        printf '%-18s FAILED  %7s s%s  (exit %s; log: %s)\n' "$name" "$seconds" "${note:+  ($note)}" "$status" "$log" >&2
        tail -n 30 "$log" | sed 's/^/    | /' >&2
        phase_results+=("$name FAILED")
        phase_failed=$((phase_failed + 1))
    fi
    return "$status"
}

phase_skip() {
    printf '%-18s skipped           (%s)\n' "$1" "$2" >&2
    phase_results+=("$1 skipped")
}

phase_summary() {
    local line="" r
    for r in "${phase_results[@]}"; do line+="${line:+, }$r"; done
    local total
    total=$(_phase_seconds "$phase_began")
    if [ "$phase_failed" = 0 ]; then
        echo "all passed in $total s: $line" >&2
        return 0
    fi
    echo "$phase_failed FAILED in $total s: $line" >&2
    return 1
}
