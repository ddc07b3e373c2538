#!/usr/bin/env bash
# The front end's start-up and level-start figures (bench/render_menu.cpp) under one virtual X
# server with the software rasterizer, and their targets: the Menu's first frame within 1.5 times
# a bare SDL + GL window's, a marker's level on screen within 150 ms of its load.
#
#   bench/render_menu.sh [build-folder]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target bench_render_menu >/dev/null
. bench/lib.sh
bench_xvfb_start
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} LIBGL_ALWAYS_SOFTWARE=1
"$build/bench/bench_render_menu" --benchmark_format=csv 2>/dev/null |
  awk -F, '/^"?(MenuFirstFrame|BareWindowFirstFrame|MarkerToLevelFirstFrame)/ {
      name = $1; gsub(/"/, "", name); sub(/\/.*/, "", name); t[name] = $4 }
    END {
      r = t["MenuFirstFrame"] / t["BareWindowFirstFrame"]
      printf "Menu first frame %.1f ms, bare SDL + GL window %.1f ms: %.2fx (target 1.5: %s)\n",
             t["MenuFirstFrame"], t["BareWindowFirstFrame"], r, r <= 1.5 ? "met" : "NOT met"
      printf "marker to the level'\''s first frame, fade left out: %.1f ms (target 150 ms: %s)\n",
             t["MarkerToLevelFirstFrame"], t["MarkerToLevelFirstFrame"] <= 150 ? "met" : "NOT met"
    }'
