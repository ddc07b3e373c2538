#!/usr/bin/env bash
# The frame time of the levels in the desktop window (OpenGL ES on the software renderer, under
# Xvfb, no vsync and no frame hold), beside the browser test's figures for the same levels
# (Chromium, WebGL 2 on SwiftShader; from BUILD/web/test/figures.json, written by
# node tools/web/test.cjs BUILD). The hero runs right from frame 100.
#   bench/web_vs_desktop.sh [BUILD]
set -euo pipefail
build=$(realpath "${1:-build}")
if [ -z "${WEB_VS_DESKTOP_INSIDE:-}" ]; then
  WEB_VS_DESKTOP_INSIDE=1 xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$build"
  figures=$build/web/test/figures.json
  if [ -f "$figures" ]; then
    echo "browser (from $figures):"
    cat "$figures"
  fi
  exit 0
fi
script=$(mktemp) data=$(mktemp -d)
trap 'rm -rf "$script" "$data"' EXIT
printf '50 key escape down\n51 key escape up\n80 key escape down\n81 key escape up\n100 key right down\n' >"$script"
run() {  # SCENE FRAMES: seconds of the whole run
  local start end
  start=$(date +%s.%N)
  TARVOK_VSYNC=0 TARVOK_FRAME_CAP=0 LIBGL_ALWAYS_SOFTWARE=1 "$build/tarvok" --gl es --scene "$1" --frames "$2" \
    --input "$script" --data-dir "$data" 2>/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
for scene in TestStreet TestArena; do
  # The difference of a long and a short run leaves start-up and loading out.
  short=$(run "$scene" 130)
  long=$(run "$scene" 730)
  awk -v s="$short" -v l="$long" -v n="$scene" 'BEGIN { printf "desktop %s: %.2f ms a frame\n", n, (l - s) * 1000 / 600 }'
done
