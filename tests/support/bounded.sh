# Programs run by the shell script tests, bounded in host time: a program
# that never ends fails its test in seconds instead of hanging the suite
# until ctest's timeout. Source this file, then:
#   bounded SECONDS WHAT COMMAND [ARGS...]
# runs COMMAND and returns its status; when it has not ended after SECONDS it
# is killed, "FAIL: WHAT did not end within SECONDS s" goes to the test's own
# standard error (whatever the command's is redirected to) and the status is
# 137 (killed), which no program here exits with itself.
exec {bounded_stderr}>&2
bounded() {
    local limit=$1 what=$2
    shift 2
    local status=0
    timeout --signal=KILL "$limit" "$@" || status=$?
    if [ "$status" -eq 137 ]; then
        echo "FAIL: $what did not end within $limit s" >&"$bounded_stderr"
    fi
    return "$status"
}
