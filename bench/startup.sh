#!/usr/bin/env bash
# Start-up to exit after one window frame: `tarvok --scene TestStreet --frames 1` against a bare
# SDL program that opens an OpenGL 3.3 window, clears and presents once (bench_bare_window),
# under one virtual X server with the software rasterizer. The two take turns; the medians of
# the wall times are compared, and beside them the medians of the CPU times (user + system, all
# threads), which waiting on a busy shared machine moves less.
#
#   bench/startup.sh [build-folder]      (default: build; ROUNDS=15 by default)
#   BEFORE=/path/to/an/older/tarvok bench/startup.sh   also times that binary in the same turns
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup/deps.sh
tarvok_ensure_packages

build=${1:-build}
rounds=${ROUNDS:-15}
scene=${SCENE:-TestStreet}
cmake --build "$build" --target tarvok bench_bare_window >/dev/null
game="$build/app/tarvok"
[ -x "$game" ] || game="$build/tarvok"
bare="$build/bench/bench_bare_window"

scratch=$(mktemp -d)
BENCH_ON_EXIT='rm -rf "$scratch"'
. bench/lib.sh
bench_xvfb_start
export LIBGL_ALWAYS_SOFTWARE=1 TARVOK_VSYNC=0 XDG_STATE_HOME="$scratch/state"

# Wall microseconds of one run of the command; its CPU microseconds go to the file in $CPU_OUT.
ms() {
  local t0 t1 cpu
  t0=$(date +%s%N)
  cpu=$( { TIMEFORMAT='%U %S'; time "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; } 2>&1) || exit 1
  t1=$(date +%s%N)
  [ -n "${CPU_OUT:-}" ] && awk -v c="$cpu" 'BEGIN { split(c, p, " "); printf "%d\n", (p[1] + p[2]) * 1e6 }' >>"$CPU_OUT"
  echo $(((t1 - t0) / 1000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
fastest() { sort -n | head -1; }

ms "$bare" >/dev/null  # warm the file cache on both sides
ms "$game" --scene "$scene" --frames 1 --data-dir "$scratch/data" >/dev/null
: >"$scratch/game" && : >"$scratch/bare" && : >"$scratch/before"
: >"$scratch/game.cpu" && : >"$scratch/bare.cpu" && : >"$scratch/before.cpu"
for _ in $(seq "$rounds"); do
  CPU_OUT="$scratch/game.cpu" ms "$game" --scene "$scene" --frames 1 --data-dir "$scratch/data" >>"$scratch/game"
  CPU_OUT="$scratch/bare.cpu" ms "$bare" >>"$scratch/bare"
  if [ -n "${BEFORE:-}" ]; then
    CPU_OUT="$scratch/before.cpu" ms "$BEFORE" --scene "$scene" --frames 1 --data-dir "$scratch/data" >>"$scratch/before"
  fi
done
gc=$(median <"$scratch/game.cpu")
bc=$(median <"$scratch/bare.cpu")
g=$(median <"$scratch/game")
b=$(median <"$scratch/bare")
# The fastest runs too: on a shared machine they show the cost with the least waiting in it.
gf=$(fastest <"$scratch/game")
bf=$(fastest <"$scratch/bare")
if [ -n "${BEFORE:-}" ]; then
  awk -v p="$(median <"$scratch/before")" -v pf="$(fastest <"$scratch/before")" -v b="$b" -v bf="$bf" \
    -v pc="$(median <"$scratch/before.cpu")" -v bc="$bc" 'BEGIN {
    printf "before (%s): median %.1f ms (%.2fx), fastest %.1f ms (%.2fx), CPU %.1f ms (%.2fx)\n", ENVIRON["BEFORE"],
      p / 1000, p / b, pf / 1000, pf / bf, pc / 1000, pc / bc }'
fi
awk -v g="$gf" -v b="$bf" 'BEGIN { printf "fastest runs: tarvok %.1f ms, bare %.1f ms: %.2fx\n", g / 1000, b / 1000, g / b }'
awk -v g="$gc" -v b="$bc" 'BEGIN { printf "CPU (user + system, medians): tarvok %.1f ms, bare %.1f ms: %.2fx\n", g / 1000, b / 1000, g / b }'
awk -v g="$g" -v b="$b" -v s="$scene" 'BEGIN {
  r = g / b
  printf "start-up to exit after one frame: tarvok --scene %s %.1f ms, bare SDL + GL window %.1f ms: %.2fx %s\n",
    s, g / 1000, b / 1000, r, r <= 1.5 ? "(target 1.5: met)" : "(target 1.5: NOT met)"
  exit r <= 1.5 ? 0 : 1 }'
