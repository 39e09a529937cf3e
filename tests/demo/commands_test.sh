#!/usr/bin/env bash
# The ./demo script's answers to a person who types the wrong thing or asks.
#   commands_test.sh SOURCE_DIR
set -uo pipefail
demo=$1/demo
# shellcheck source=../support/bounded.sh
. "$(dirname "$0")/../support/bounded.sh"
failures=0
check() {  # check WHAT EXPECTED_STATUS EXPECTED_TEXT ARGS...
    local what=$1 want=$2 text=$3
    shift 3
    local out status
    out=$(bounded 60 "./demo $*" "$demo" "$@" 2>&1)
    status=$?
    if [ "$status" != "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
        echo "FAIL: $what: exit $status (want $want), output:"
        echo "$out"
        failures=$((failures + 1))
    fi
}
check "an unknown command" 2 "demo: unknown command 'foo'" foo
check "an unknown command shows the usage" 2 "./demo test" foo
check "no command" 2 "./demo intro" 
check "--help" 0 "./demo package" --help
long=$(bounded 60 "./demo --help" "$demo" --help | awk 'length($0) > 80')
[ -z "$long" ] || { echo "FAIL: usage lines over 80 columns:"; echo "$long"; failures=$((failures + 1)); }
[ "$failures" = 0 ] && echo "1 passed, 0 failed"
exit "$failures"
