#!/usr/bin/env bash
# The Debian package of a build: what it holds, what it depends on, and that
# the programs unpacked from it run from another folder without --dir.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/bounded.sh
. "$here/../support/bounded.sh"
work=$(mktemp -d)
# cpack's install step writes the build's install_manifest.txt (what a real
# install put where, for removing it again): it is left as it was found.
manifest=$build/install_manifest.txt
[ -e "$manifest" ] && cp -p "$manifest" "$work/manifest.saved"
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    if [ -e "$work/manifest.saved" ]; then
        cp -p "$work/manifest.saved" "$manifest"
    else
        rm -f "$manifest"
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

(cd "$build" && bounded 240 cpack cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for f in /usr/games/korvex-intro /usr/games/korvex-credits /usr/share/korvex-demo/korvex01.dat \
    /usr/share/korvex-demo/korvex02.dat /usr/share/korvex-demo/korvex.mod \
    /usr/share/man/man6/korvex-intro.6.gz /usr/share/man/man6/korvex-credits.6.gz \
    /usr/share/applications/korvex-intro.desktop /usr/share/applications/korvex-credits.desktop \
    /usr/share/icons/hicolor/64x64/apps/korvex-demo.png \
    /usr/share/doc/korvex-demo/copyright /usr/share/doc/korvex-demo/changelog.gz; do
    grep -qx "$f" "$work/contents" || fail "the package holds no $f"
done
# Nothing under a name another package could have: programs, manual pages,
# desktop entries and icons all carry the demo's name; nothing in /usr/bin.
generic=$(grep -E '^/usr/(games|bin|share/man/man[0-9]|share/applications|share/icons/.*/apps)/[^/]+$' "$work/contents" |
    grep -v -E '/korvex-[^/]+$' || true)
[ -z "$generic" ] || fail "files under generic names: $generic"
! grep -q '^/usr/bin/' "$work/contents" || fail "programs in /usr/bin (games go to /usr/games)"

# lintian: no error; every warning left is one packaging/lintian.md explains.
bounded 240 lintian lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
grep -v -e '^running with root privileges' "$work/lintian.txt" >"$work/lintian-tags.txt" || true
if grep -q '^E: ' "$work/lintian-tags.txt"; then
    cat "$work/lintian-tags.txt"
    fail "lintian reports errors"
fi
while read -r kind _ tag _; do
    [ "$kind" = "W:" ] || continue
    grep -q -- "\`$tag\`" "$here/../../packaging/lintian.md" ||
        fail "lintian warns '$tag', which packaging/lintian.md does not explain"
done <"$work/lintian-tags.txt"
echo "lintian: $(grep -c '^W: ' "$work/lintian-tags.txt" || true) warnings, all explained"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libxmp libpng; do
    case "$depends" in *"$lib"*) ;; *) fail "Depends has no $lib: $depends" ;; esac
done
echo "Depends: $depends"

# Unpacked where it would be installed, under another root, and run from elsewhere.
dpkg-deb -x "$deb" "$work/root"
mkdir "$work/elsewhere"
cd "$work/elsewhere"
status=0
# The show lasts about 26 s of virtual time, a second or two here: one that
# never ends is stopped at 60 s of virtual time, or killed after 60 s.
bounded 60 "the unpacked intro" "$work/root/usr/games/korvex-intro" --headless --stop-after 60 --frame-log frames.log \
    >out.txt 2>err.txt || status=$?
[ "$status" = 0 ] || { cat err.txt; fail "the unpacked intro exits $status"; }
[ "$(wc -l <frames.log)" -gt 1000 ] || fail "the unpacked intro showed $(wc -l <frames.log) frames"
status=0
bounded 60 "the unpacked credits" "$work/root/usr/games/korvex-credits" --headless --press esc@3 >/dev/null 2>err.txt ||
    status=$?
[ "$status" = 0 ] || { cat err.txt; fail "the unpacked credits exit $status"; }
# Nothing is written into the installed data folder: refused with status 2, left as it was.
data=$work/root/usr/share/korvex-demo
cp "$data/korvex.mod" "$work/song.before"
for output in "--frame-log $data/korvex.mod" "--screenshot 1:$data/new.png" "--wav $data/../korvex-demo/new.wav"; do
    status=0
    # shellcheck disable=SC2086
    bounded 60 "intro $output" "$work/root/usr/games/korvex-intro" --headless $output >/dev/null 2>err.txt || status=$?
    [ "$status" = 2 ] && grep -q "data folder" err.txt || { cat err.txt; fail "intro $output exits $status"; }
done
cmp -s "$data/korvex.mod" "$work/song.before" || fail "the installed song was overwritten"
[ ! -e "$data/new.png" ] && [ ! -e "$data/new.wav" ] || fail "a new file appeared in the data folder"
# Nor over the modules a run loads, from the library folder: the recorder while it records.
for module in $(cd "$work/root" && find . -name 'demo_*.so'); do
    module=$work/root/${module#./}
    cp "$module" "$work/module.before"
    status=0
    bounded 60 "intro over $module" "$work/root/usr/games/korvex-intro" --headless --stop-after 1 \
        --record "$work/v.mkv" --frame-log "$module" >/dev/null 2>err.txt || status=$?
    [ "$status" = 2 ] && grep -q "input" err.txt || { cat err.txt; fail "intro --frame-log $module exits $status"; }
    cmp -s "$module" "$work/module.before" || fail "the installed $(basename "$module") was overwritten"
done
# Started from inside the data folder, the window's keys save nothing there
# (F12's pictures and Alt+R's videos go to "." unless given a folder).
# shellcheck source=../../tools/xvfb.sh
. "$here/../../tools/xvfb.sh"
export LSAN_OPTIONS="suppressions=$here/../platform/host/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
start_xvfb 1024x768x24 "$work/xvfb.log" || fail "no X server for the window run"
(
    for _ in $(seq 50); do
        sleep 0.2
        xdotool search --name "Korvex intro" >/dev/null 2>&1 && break
    done
    sleep 0.5
    xdotool mousemove 512 384 key F12 key alt+r >/dev/null 2>&1
) &
keys=$!
status=0
(cd "$data" && bounded 60 "the window run in the data folder" "$work/root/usr/games/korvex-intro" --window --scale 1 \
    --mute --stop-after 5 >/dev/null 2>"$work/err.txt") || status=$?
wait "$keys"
[ "$status" = 124 ] || { cat "$work/err.txt"; fail "the window run in the data folder exits $status"; }
[ -z "$(cd "$data" && ls | grep -v -x -e korvex.mod -e korvex01.dat -e korvex02.dat)" ] ||
    { cat "$work/err.txt"; fail "the window's keys wrote into the data folder: $(ls "$data")"; }
grep -q "no screenshot: .*data folder" "$work/err.txt" && grep -q "no video: .*data folder" "$work/err.txt" ||
    { cat "$work/err.txt"; fail "the window's keys said nothing of the data folder"; }
for page in korvex-intro korvex-credits; do
    zcat "$work/root/usr/share/man/man6/$page.6.gz" | grep -q "KEYS IN THE WINDOW" || fail "$page(6) lists no keys"
    warnings=$(bounded 60 "man $page" man --warnings -l "$work/root/usr/share/man/man6/$page.6.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page(6): $warnings"
done

# The credits as their desktop entry starts them draw the credit line, even
# with standard output into a file: the same frames as --console screen, not
# those of --console stdout.
exec_line=$(sed -n 's/^Exec=//p' "$work/root/usr/share/applications/korvex-credits.desktop")
read -r -a exec_words <<<"$exec_line"
[ "${exec_words[0]}" = korvex-credits ] || fail "the credits' entry runs '${exec_words[0]}'"
frames() { bounded 60 "the unpacked credits" "$work/root/usr/games/korvex-credits" "$@" --headless --no-player --press esc@2 --frame-log "$work/f.log" \
    >"$work/out.txt" 2>/dev/null && cat "$work/f.log"; }
entry=$(frames "${exec_words[@]:1}")
[ -n "$entry" ] && [ "$entry" = "$(frames --console screen)" ] && [ "$entry" != "$(frames --console stdout)" ] ||
    fail "the credits from their desktop entry do not draw the credit line"
desktop-file-validate "$work"/root/usr/share/applications/*.desktop || fail "the desktop entries do not validate"
echo "1 passed, 0 failed"
