#!/usr/bin/env bash
# Makes the README's gallery (docs/gallery/*.png) as a viewer sees the show:
# 4:3 view shots at 640x480 from headless runs with the built-in song.
#   tools/gallery.sh [BUILD_DIR]   (default: build; ./demo builds it)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=$root/docs/gallery
size=640x480
intro=("$build/intro/intro" --headless --dir "$build/intro" --view-size "$size")
credits=("$build/credits/credits" --headless --console screen --view-size "$size")

"${intro[@]}" \
    --view-shot 18:"$out/intro-1-title.png" \
    --view-shot 120:"$out/intro-2-bars.png" \
    --view-shot 237:"$out/intro-3-planet.png" \
    --view-shot 400:"$out/intro-4-plasma.png" \
    --view-shot 1693:"$out/intro-5-figure.png" >/dev/null
"${credits[@]}" --press esc@21 \
    --view-shot 160:"$out/credits-player-if.png" \
    --view-shot 440:"$out/credits-player-alamer.png" \
    --view-shot 1300:"$out/credits-player-esc.png" \
    --view-shot 1440:"$out/credits-player-click.png" >/dev/null
"${credits[@]}" --no-player --press esc@1 \
    --view-shot 3:"$out/credits-no-player-pass3.png" \
    --view-shot 9:"$out/credits-no-player-pass9.png" >/dev/null
echo "gallery: $(ls "$out"/*.png | wc -l) pictures in $out"
