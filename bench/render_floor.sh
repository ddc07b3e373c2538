#!/usr/bin/env bash
# The floor under the levels' frame on the software rasterizer (bench_render_floor): a 1280x720
# window that only clears and presents, one opaque textured quad over the screen drawn the
# cheapest way, that with blended screens over it, and the opaque screen in 16-pixel cells,
# each also with llvmpipe's linear rasterizer switched off (LP_PERF=no_rast_linear), in turns
# with testsprite2 at a level's sprite count, under one Xvfb, 4 rasterizer threads, no vsync.
# Prints the fastest round of each, in ms per frame and as a share of testsprite2's frame.
#
#   bench/render_floor.sh [build-folder]      (default: build; ROUNDS=3, SPRITES=160)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup/deps.sh
tarvok_ensure_packages

build=${1:-build}
sprites=${SPRITES:-160}
cmake --build "$build" --target bench_render_floor >/dev/null
bench="$build/bench/bench_render_floor"

. bench/lib.sh
bench_xvfb_start
export LP_NUM_THREADS=4 LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy

theirs() {
  bench_testsprite_fps "$sprites" | awk '{ printf "%.3f\n", ($1 > 0 ? 1000 / $1 : 0) }'
}

cases="clear opaque opaque+blended:1 opaque+blended:2 cells"
declare -A best
for _ in $(seq "${ROUNDS:-3}"); do
  for c in $cases; do
    for perf in "" no_rast_linear; do
      ms=$(LP_PERF=$perf "$bench" "$c" | awk '{ print $2 }')
      key="$c${perf:+ ($perf)}"
      if [ -z "${best[$key]:-}" ] || awk -v a="$ms" -v b="${best[$key]}" 'BEGIN { exit !(a < b) }'; then best[$key]=$ms; fi
    done
  done
  t=$(theirs)
  if [ -z "${best[testsprite2]:-}" ] || awk -v a="$t" -v b="${best[testsprite2]}" 'BEGIN { exit !(a > 0 && a < b) }'; then
    best[testsprite2]=$t
  fi
done
printf '%-40s %8s %8s\n' case "ms" "x ts2"
for c in testsprite2 $cases; do
  for perf in "" no_rast_linear; do
    [ "$c" = testsprite2 ] && [ -n "$perf" ] && continue
    key="$c${perf:+ ($perf)}"
    [ "$c" = testsprite2 ] && key=testsprite2
    awk -v k="$key" -v m="${best[$key]}" -v t="${best[testsprite2]}" -v n="$sprites" 'BEGIN {
      printf "%-40s %8.2f %8.2f\n", (k == "testsprite2" ? k " (" n " sprites)" : k), m, (t > 0 ? m / t : 0) }'
  done
done
