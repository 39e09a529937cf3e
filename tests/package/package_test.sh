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
cleanup() {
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
for f in /usr/bin/intro /usr/bin/credits /usr/share/korvex-demo/korvex01.dat /usr/share/korvex-demo/korvex02.dat \
    /usr/share/korvex-demo/korvex.mod /usr/share/man/man6/intro.6korvex.gz /usr/share/man/man6/credits.6.gz \
    /usr/share/applications/intro.desktop /usr/share/applications/credits.desktop \
    /usr/share/icons/hicolor/64x64/apps/korvex-demo.png; do
    grep -qx "$f" "$work/contents" || fail "the package holds no $f"
done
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
bounded 60 "the unpacked intro" "$work/root/usr/bin/intro" --headless --stop-after 60 --frame-log frames.log \
    >out.txt 2>err.txt || status=$?
[ "$status" = 0 ] || { cat err.txt; fail "the unpacked intro exits $status"; }
[ "$(wc -l <frames.log)" -gt 1000 ] || fail "the unpacked intro showed $(wc -l <frames.log) frames"
status=0
bounded 60 "the unpacked credits" "$work/root/usr/bin/credits" --headless --press esc@3 >/dev/null 2>err.txt ||
    status=$?
[ "$status" = 0 ] || { cat err.txt; fail "the unpacked credits exit $status"; }
for page in intro credits; do
    zcat "$work/root/usr/share/man/man6/$page".6*.gz | grep -q "KEYS IN THE WINDOW" || fail "$page(6) lists no keys"
    warnings=$(bounded 60 "man $page" man --warnings -l "$work/root/usr/share/man/man6/$page".6*.gz 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page(6): $warnings"
done
desktop-file-validate "$work"/root/usr/share/applications/*.desktop || fail "the desktop entries do not validate"
echo "1 passed, 0 failed"
