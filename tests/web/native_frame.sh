#!/usr/bin/env bash
# Frame N of a native headless run as PPM on stdout: native_frame.sh PROGRAM N
# (NATIVE_BUILD: the native build folder).
set -euo pipefail
program=$1 frame=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# shellcheck source=../support/bounded.sh
. "$(dirname "$0")/../support/bounded.sh"
bounded 120 "the native $program" "$NATIVE_BUILD/$program/$program" --headless --dir "$NATIVE_BUILD/$program" --console screen \
    --stop-after 60 --screenshot "$frame:$dir/frame.png" > /dev/null || [ $? -eq 124 ]
pngtopnm "$dir/frame.png"
