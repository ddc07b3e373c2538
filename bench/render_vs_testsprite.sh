#!/usr/bin/env bash
# Sprite drawing against SDL's own sprite test (testsprite2, Debian package libsdl2-tests), in
# the same run, under one virtual X server, both with the software rasterizer on 4 threads, the
# same 1280x720 window, the same picture (SDL's icon.bmp) and no vsync. Prints both sides' frame
# rates, our draw calls per frame, and the time to the first frame against a bare SDL + GL window.
# Each size runs twice: on desktop OpenGL (testsprite2's default renderer against ours on OpenGL
# 3.3 core) and on OpenGL ES (its opengles2 renderer through EGL against ours with TARVOK_GL=es).
#
#   bench/render_vs_testsprite.sh [build-folder]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup/deps.sh
tarvok_ensure_packages

build=${1:-build}
cmake --build "$build" --target bench_render_sprites >/dev/null
bench="$build/bench/bench_render_sprites"

. bench/lib.sh
bench_xvfb_start
export LP_NUM_THREADS=4 LIBGL_ALWAYS_SOFTWARE=1 TARVOK_VSYNC=0 TARVOK_FRAME_CAP=0

# testsprite2 prints its average frame rate when it quits (SIGINT is its quit event).
# $1: the context ("core" or "es"), $2: the sprite count.
theirs() {
  local renderer=() egl=0
  [ "$1" = es ] && renderer=(--renderer opengles2) egl=1
  SDL_VIDEO_X11_FORCE_EGL=$egl bench_testsprite_fps "$2" "${renderer[@]}"
}
# One of our benchmarks as "real_time_ms fps draw_calls" (on the context TARVOK_GL names).
ours() {
  "$bench" --benchmark_filter="^$1\$" --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[$i] = i } next }
             $1 ~ /iterations/ { print $col["real_time"], $col["fps"] + 0, $col["draw_calls"] + 0 }'
}

printf '%4s %8s | %14s %9s | %14s %9s %6s | %17s\n' gl sprites "testsprite2 fps" "ms" "tarvok fps" "ms" calls "frame time ratio"
status=0
rounds=${ROUNDS:-3}
for n in 1000 5000 10000; do
  for gl in core es; do
    # The machine is shared: the two sides take turns, and each keeps its best round.
    ms=0 fps=0 calls=0 tfps=0
    for _ in $(seq "$rounds"); do
      read -r m f c < <(TARVOK_GL=$gl ours "MovingSprites/$n/iterations:300/real_time")
      if awk -v a="$f" -v b="$fps" 'BEGIN { exit !(a > b) }'; then ms=$m fps=$f calls=$c; fi
      t=$(theirs "$gl" "$n")
      if awk -v a="$t" -v b="$tfps" 'BEGIN { exit !(a > b) }'; then tfps=$t; fi
    done
    awk -v gl="$gl" -v n="$n" -v t="$tfps" -v ms="$ms" -v fps="$fps" -v calls="$calls" 'BEGIN {
      tms = t > 0 ? 1000 / t : 0; ratio = tms > 0 ? ms / tms : 0
      printf "%4s %8d | %14.1f %9.2f | %14.1f %9.2f %6d | %8.2f %s\n", gl, n, t, tms, fps, ms, calls, ratio, (ratio > 0 && ratio <= 0.7) ? "(target 0.7: met)" : "(target 0.7: NOT met)"
      exit (ratio > 0 && ratio <= 0.7) ? 0 : 1 }' || status=1
  done
done
read -r first _ _ < <(ours "FirstFrame/iterations:10/real_time")
read -r quiet _ _ < <(SDL_AUDIODRIVER=dummy ours "FirstFrame/iterations:10/real_time")
read -r bare _ _ < <(ours "BareWindowFirstFrame/iterations:10/real_time")
# A machine without a sound card spends a while finding that out; the second figure leaves it out.
awk -v a="$first" -v q="$quiet" -v b="$bare" 'BEGIN {
  printf "start to first frame: tarvok %.1f ms (%.1f ms with the dummy audio driver), bare SDL + GL window %.1f ms (%.2fx, %.2fx)\n", a, q, b, a / b, q / b }'
exit $status
