#!/usr/bin/env bash
# The frame time of the levels in the desktop window (OpenGL ES on the software renderer, under
# Xvfb, no vsync and no frame hold) beside the browser's (Chromium, WebGL 2 on SwiftShader;
# tools/web/frames.cjs, which also gives the first frame after the load). In both the desktop's
# bot plays the scene at a fixed frame time of 1/60 s with seed 1, so both play alike; frames 100
# to 700 are timed.
#   bench/web_vs_desktop.sh [BUILD] [SCENE...]   (default: build; Level1 Level2 Level3 TestArena)
# The browser build must be there: tools/web/build BUILD.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
shift || true
scenes=("$@")
[ ${#scenes[@]} -gt 0 ] || scenes=(Level1 Level2 Level3 TestArena)
if [ -z "${WEB_VS_DESKTOP_INSIDE:-}" ]; then
  WEB_VS_DESKTOP_INSIDE=1 xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$build" "${scenes[@]}"
  echo "browser:"
  node "$here/../tools/web/frames.cjs" "$build" "${scenes[@]}"
  exit 0
fi
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
run() {  # SCENE FRAMES: seconds of the whole run
  local start end
  start=$(date +%s.%N)
  TARVOK_VSYNC=0 TARVOK_FRAME_CAP=0 LIBGL_ALWAYS_SOFTWARE=1 "$build/tarvok" --gl es --scene "$1" --frames "$2" \
    --autopilot --seed 1 --frame-time 0.0166667 --data-dir "$data" 2>/dev/null || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
echo "desktop:"
for scene in "${scenes[@]}"; do
  # The difference of a long and a short run leaves start-up and loading out.
  short=$(run "$scene" 100)
  long=$(run "$scene" 700)
  awk -v s="$short" -v l="$long" -v n="$scene" 'BEGIN { printf "{\"scene\":\"%s\",\"msPerFrame\":%.2f}\n", n, (l - s) * 1000 / 600 }'
done
