#!/bin/sh
# Instructions per frame of the fight's worlds, counted by valgrind (no hardware counters needed):
# the street alone (base), with the 50 enemies, with the hero, and the whole arena (hero, enemies,
# 100 shots). Each world runs twice with different frame counts and the difference is divided by
# the extra frames, so start-up and warm-up drop out. Prints one enemy's cost against the hero's.
#   bench/fight_instructions.sh [build/bench/bench_fight] [N1 N2]
set -eu
bin=${1:-build/bench/bench_fight}
n1=${2:-60}
n2=${3:-180}
. "$(dirname "$0")/lib.sh"
count() { bench_instructions "$bin" --frames "$@"; }
for world in base enemies hero arena; do
  a=$(count "$n1" "$world")
  b=$(count "$n2" "$world")
  per=$(( (b - a) / (n2 - n1) ))
  echo "$world $per"
  eval "per_$world=$per"
done
awk -v b="$per_base" -v e="$per_enemies" -v h="$per_hero" 'BEGIN {
  enemy = (e - b) / 50; hero = h - b
  printf "one enemy %.0f, the hero %.0f instructions a frame: ratio %.3f\n", enemy, hero, enemy / hero }'
