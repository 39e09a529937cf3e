#!/usr/bin/env bash
# The web page's tests in Debian's chromium (headless): web/test.sh ROOT.
# Needs the native build (build/) and the site (web/build.sh).
set -euo pipefail
root=${1:?usage: test.sh ROOT}
out=$root/build-web
native=$root/build

# puppeteer-core as the lockfile pins it, without a browser of its own.
node_dir=$out/node
if ! cmp -s "$root/tests/web/package-lock.json" "$node_dir/package-lock.json" || [ ! -d "$node_dir/node_modules" ]; then
    rm -rf "$node_dir"
    mkdir -p "$node_dir"
    cp "$root/tests/web/package.json" "$root/tests/web/package-lock.json" "$node_dir/"
    (cd "$node_dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >&2)
fi

# The native runs the page must equal, bounded in virtual time unless the
# case is how a run ends by itself, and in host time for a fault that keeps
# one from ending; DOS standard output redirected, as the headless page has
# it (demo.js).
# shellcheck source=../tests/support/bounded.sh
. "$root/tests/support/bounded.sh"
logs=$out/test/native
mkdir -p "$logs"
native_run() {
    local name=$1 program=$2
    shift 2
    local status=0
    bounded 120 "the native $name" "$native/$program/$program" --headless --dir "$native/$program" \
        --console stdout --frame-log "$logs/$name.log" "$@" > /dev/null 2>&1 || status=$?
    echo "$status" > "$logs/$name.status"
}
native_run intro intro --stop-after 120
native_run intro-no-mouse intro --no-mouse --stop-after 120
native_run credits credits --press esc@10 --stop-after 120
native_run credits-no-player credits --no-player --press esc@4 --stop-after 120
# No key can come: a minute after the credits first look for one, the run ends.
native_run credits-no-key credits
native_run credits-key-then-none credits --press a@1
native_run intro-from-12 intro --start-at 12 --stop-after 120

NATIVE_BUILD=$native node "$root/tests/web/web_test.cjs" "$out/site" "$logs" "$out/test" "$node_dir/node_modules"
