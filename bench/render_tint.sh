#!/usr/bin/env bash
# The full-screen tint's cost in the window: bench_render_tint (the test street with the tint off,
# and on at "_Alpha" 0.5 with each material) under one virtual X server, 1280x720, the software
# rasterizer on 4 threads, no vsync. The entries take turns; prints each one's median frame time
# (wall, and the CPU time of the whole process: the rasterizer's threads included) and its ratio
# to the frame without a tint (target: at most 1.3x).
#
#   bench/render_tint.sh [build-folder]      (default: build; REPETITIONS=5 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup/deps.sh
tarvok_ensure_packages

build=${1:-build}
cmake --build "$build" --target bench_render_tint >/dev/null
bench="$build/bench/bench_render_tint"

. bench/lib.sh
bench_xvfb_start
export LP_NUM_THREADS=4 LIBGL_ALWAYS_SOFTWARE=1 TARVOK_VSYNC=0 TARVOK_FRAME_CAP=0

"$bench" --benchmark_repetitions="${REPETITIONS:-5}" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[$i] = i } next }
           { name = $1; gsub(/"/, "", name) }
           name ~ /_median$/ { sub(/_median$/, "", name); sub(/\/iterations.*/, "", name); ms[name] = $col["real_time"]; cpu[name] = $col["cpu_time"];
                               calls[name] = $col["draw_calls"] + 0 }
           END {
             base = ms["BM_TintFrame/tint:0"]; cbase = cpu["BM_TintFrame/tint:0"]
             split("none Dialog Die Win NewLevelUnlocked", kind, " ")
             printf "%-22s %-22s %9s %8s %6s %8s %10s\n", "entry", "tint", "median ms", "cpu ms", "calls", "ratio", "cpu ratio"
             for (t = 0; t <= 4; t++) {
               e = "BM_TintFrame/tint:" t
               if (!(e in ms)) continue
               printf "%-22s %-22s %9.3f %8.3f %6d %7.2fx %9.2fx\n", e, kind[t + 1] (t > 0 ? " 0.5" : ""), ms[e], cpu[e], calls[e],
                      ms[e] / base, cpu[e] / cbase
             }
           }'
