#!/usr/bin/env bash
# Builds the web site into build-web/site/: libxmp for WebAssembly (once, from
# Debian's source package), the native build-time tools' outputs (the intro's
# pictures, the song) in build/, both programs with Emscripten, and the page.
#   web/build.sh ROOT
set -euo pipefail
root=${1:?usage: build.sh ROOT}
out=$root/build-web
jobs=$(( $(nproc 2>/dev/null || echo 2) < 8 ? $(nproc 2>/dev/null || echo 2) : 8 ))
# Emscripten's optimiser runs on this machine's node, which needs Debian's modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

JOBS=$jobs "$root/web/libxmp.sh" "$out/libxmp"

if [ ! -f "$root/build/build.ninja" ]; then
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
cmake --build "$root/build" -j "$jobs" --target intro_pictures korvex_song >&2

# The same tree as the native build, configured with Emscripten's toolchain. A
# folder configured from elsewhere (the former web/ project) is made anew.
if ! grep -qsx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$out/cmake/CMakeCache.txt"; then
    rm -rf "$out/cmake"
fi
if [ ! -f "$out/cmake/build.ninja" ]; then
    emcmake cmake -S "$root" -B "$out/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDEMO_WERROR=ON \
        -DDEMO_TOOLS_OUTPUT="$root/build" -DLIBXMP_PREFIX="$out/libxmp/prefix" >&2
fi
cmake --build "$out/cmake" -j "$jobs" >&2

rm -rf "$out/site.new"
mkdir -p "$out/site.new"
cp "$root"/web/site/* "$out/site.new/"
cp "$out"/cmake/intro/intro.{js,wasm} "$out"/cmake/credits/credits.{js,wasm} "$out/site.new/"
rm -rf "$out/site"
mv "$out/site.new" "$out/site"
echo "web: site in $out/site ($(du -sk "$out/site" | cut -f1) KB)" >&2
