#!/usr/bin/env bash
# The phases of ./demo test (tools/phases.sh): one line a phase with its
# result and time, the tools' output only in the logs, a failed phase's log
# named with its last lines, and a last line naming every phase's result; the
# status is 0 only when every phase passed.
#   phases_test.sh SOURCE_DIR
set -uo pipefail
phases=$1/tools/phases.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run NAME SCRIPT: the script's stderr (the person's view) and status.
run() {
    local name=$1 script=$2
    bash -c ". '$phases'; logs='$work/$name'; $script" >"$work/$name.out" 2>"$work/$name.err"
    echo $? >"$work/$name.status"
}

run good 'phase one "$logs/one.log" echo "tool output one" &&
          phase two "$logs/two.log" sh -c "echo 100% tests passed, 0 tests failed out of 7" && phase_summary'
[ "$(cat "$work/good.status")" = 0 ] || fail "all phases passed, yet status $(cat "$work/good.status")"
[ "$(wc -l <"$work/good.err")" = 3 ] || fail "three lines expected:\n$(cat "$work/good.err")"
grep -qE '^one +ok +[0-9]+\.[0-9] s$' "$work/good.err" || fail "no line for phase one: $(cat "$work/good.err")"
grep -qE '^two +ok +[0-9]+\.[0-9] s  \(7 tests passed\)$' "$work/good.err" || fail "no count for phase two"
grep -qx 'all passed in [0-9.]* s: one ok, two ok' <(tail -n 1 "$work/good.err") || fail "summary: $(tail -n 1 "$work/good.err")"
grep -q "tool output" "$work/good.err" "$work/good.out" && fail "a tool's output reached the screen"
grep -qx "tool output one" "$work/good/one.log" || fail "the log of phase one lacks the tool's output"

run bad 'phase build "$logs/build.log" sh -c "echo compiling; echo error: broken >&2; exit 3" || phase_skip tests "the build failed"
         phase fuzz "$logs/fuzz.log" sh -c "echo Done 1234 runs in 30 second\(s\)"
         phase_summary'
[ "$(cat "$work/bad.status")" = 1 ] || fail "a failed phase, yet status $(cat "$work/bad.status")"
grep -qE "^build +FAILED +[0-9.]+ s  \(exit 3; log: $work/bad/build.log\)$" "$work/bad.err" || fail "the failed phase: $(cat "$work/bad.err")"
grep -qx '    | error: broken' "$work/bad.err" || fail "the failed phase's last lines are not shown"
grep -qE '^tests +skipped +\(the build failed\)$' "$work/bad.err" || fail "no skipped phase"
grep -qE '^fuzz +ok .*\(1234 runs\)$' "$work/bad.err" || fail "the phase after a failure did not run"
grep -qx '1 FAILED in [0-9.]* s: build FAILED, tests skipped, fuzz ok' <(tail -n 1 "$work/bad.err") ||
    fail "summary: $(tail -n 1 "$work/bad.err")"

run tests 'phase tests "$logs/t.log" sh -c "echo 97% tests passed, 2 tests failed out of 70; exit 8"; phase_summary'
grep -qE '^tests +FAILED .*\(2 of 70 tests failed\)  \(exit 8' "$work/tests.err" || fail "failed tests: $(cat "$work/tests.err")"

[ "$failures" = 0 ] && echo "1 passed, 0 failed"
exit "$failures"
