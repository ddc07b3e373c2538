#!/usr/bin/env bash
# The busiest moment of each city level in the window against SDL's own sprite test (testsprite2,
# Debian package libsdl2-tests) with as many sprites, in turns under one virtual X server, both
# with the software rasterizer on 4 threads, a 1280x720 window and no vsync. Prints, per level,
# our frame time (wall and whole-process CPU), draw calls, sprites (quads) and fill per frame,
# testsprite2's frame time for that many sprites, and the ratio (target: at most 0.7).
#
#   bench/render_levels.sh [build-folder]      (default: build; ROUNDS=3, TESTSPRITE_SECONDS=6)
#   TARVOK_BENCH_SHOTS=DIR also saves each level's picture in the stretch (DIR/LevelL.png).
#   BENCH=path/to/another/bench_render_levels measures an older build's drawing the same way.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup/deps.sh
tarvok_ensure_packages

build=${1:-build}
cmake --build "$build" --target bench_render_levels tarvok >/dev/null
bench=${BENCH:-$build/bench/bench_render_levels}

. bench/lib.sh
bench_xvfb_start
export LP_NUM_THREADS=4 LIBGL_ALWAYS_SOFTWARE=1 TARVOK_VSYNC=0 TARVOK_FRAME_CAP=0 SDL_AUDIODRIVER=dummy

declare -A ms cpu calls sprites fill uifill tint tfps
status=0
for _ in $(seq "${ROUNDS:-3}"); do
  # Ours: one line per level, "level real_ms cpu_ms calls sprites fill ui_fill tint".
  while read -r level m c k s f u t; do
    if [ -z "${ms[$level]:-}" ] || awk -v a="$m" -v b="${ms[$level]}" 'BEGIN { exit !(a < b) }'; then
      ms[$level]=$m cpu[$level]=$c calls[$level]=$k sprites[$level]=$s fill[$level]=$f uifill[$level]=$u tint[$level]=$t
    fi
  done < <("$bench" --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[$i] = i } next }
             { name = $1; gsub(/"/, "", name); if (name !~ /level:/) next
               sub(/.*level:/, "", name); sub(/\/.*/, "", name)
               print name, $col["real_time"], $col["cpu_time"], $col["draw_calls"], $col["sprites"], $col["fill"], $col["ui_fill"], $col["tint"] }')
  # Theirs, with the sprite count of each level.
  for level in "${!ms[@]}"; do
    n=$(awk -v s="${sprites[$level]}" 'BEGIN { printf "%d", s + 0.5 }')
    t=$(bench_testsprite_fps "$n")
    if awk -v a="$t" -v b="${tfps[$level]:-0}" 'BEGIN { exit !(a > b) }'; then tfps[$level]=$t; fi
  done
done

printf '%-7s %9s %8s %6s %8s %6s %7s %5s | %15s %9s | %s\n' level "ms" "cpu ms" calls sprites fill "ui fill" tint "testsprite2 fps" "ms" "ratio"
for level in $(printf '%s\n' "${!ms[@]}" | sort -n); do
  awk -v l="Level$level" -v ms="${ms[$level]}" -v cpu="${cpu[$level]}" -v calls="${calls[$level]}" -v s="${sprites[$level]}" \
    -v f="${fill[$level]}" -v u="${uifill[$level]}" -v t="${tint[$level]}" -v tf="${tfps[$level]:-0}" 'BEGIN {
      tms = tf > 0 ? 1000 / tf : 0; ratio = tms > 0 ? ms / tms : 0
      printf "%-7s %9.2f %8.2f %6.1f %8.0f %6.2f %7.2f %5.2f | %15.1f %9.2f | %.2f %s\n", l, ms, cpu, calls, s, f, u, t, tf, tms, ratio,
             (ratio > 0 && ratio <= 0.7) ? "(target 0.7: met)" : "(target 0.7: NOT met)"
      exit (ratio > 0 && ratio <= 0.7) ? 0 : 1 }' || status=1
done
exit $status
