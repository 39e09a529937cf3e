#!/usr/bin/env bash
# Builds libxmp for WebAssembly from Debian's own source package, once, into
# DIR (default build-web/libxmp): DIR/prefix/{include,lib}. Needs root only to
# add a deb-src entry when the machine has none.
set -euo pipefail
dir=${1:?usage: libxmp.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
prefix=$dir/prefix
[ -f "$prefix/lib/libxmp.a" ] && [ -f "$prefix/include/xmp.h" ] && exit 0

have_deb_src() {
    grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! have_deb_src; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "libxmp: apt has no deb-src entry; as root this script adds one" >&2
        exit 1
    fi
    # The same archives and suites as the machine's binary packages.
    src=/etc/apt/sources.list.d/debian.sources
    if [ -f "$src" ]; then
        sed 's/^Types:.*/Types: deb-src/' "$src" > /etc/apt/sources.list.d/demo-deb-src.sources
        echo "libxmp: added /etc/apt/sources.list.d/demo-deb-src.sources" >&2
    elif grep -qs '^deb ' /etc/apt/sources.list; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/demo-deb-src.list
        echo "libxmp: added /etc/apt/sources.list.d/demo-deb-src.list" >&2
    else
        echo "libxmp: no Debian source entry to copy a deb-src entry from" >&2
        exit 1
    fi
    apt-get update -q >&2
fi

rm -rf "$dir/src"
mkdir -p "$dir/src"
(cd "$dir/src" && apt-get source -q libxmp >&2) || {
    # The source lists may be older than the entry: refresh once and retry.
    [ "$(id -u)" -eq 0 ] && apt-get update -q >&2
    (cd "$dir/src" && apt-get source -q libxmp >&2)
}
tree=$(find "$dir/src" -mindepth 1 -maxdepth 1 -type d -name 'libxmp-*' | head -n 1)
[ -n "$tree" ] || { echo "libxmp: apt-get source left no source tree" >&2; exit 1; }
cd "$tree"
emconfigure ./configure --host=wasm32-unknown-emscripten --disable-shared --enable-static \
    --prefix="$prefix" CFLAGS="-O2" >&2
emmake make -j "${JOBS:-8}" >&2
emmake make install >&2
