#!/bin/sh
# Instructions per physics tick, ours against Box2D directly, counted by valgrind (no hardware
# counters needed). Each side runs twice with different tick counts and the difference is divided
# by the extra ticks, so start-up and warm-up drop out.
#   bench/physics_instructions.sh [build/bench/bench_physics] [N1 N2] [--warmup W]
set -eu
bin=${1:-build/bench/bench_physics}
n1=${2:-200}
n2=${3:-400}
shift $(( $# < 3 ? $# : 3 ))
. "$(dirname "$0")/lib.sh"
count() { bench_instructions "$bin" --ticks "$@"; }
for side in box2d ours; do
  a=$(count "$n1" "$side" "$@")
  b=$(count "$n2" "$side" "$@")
  per=$(( (b - a) / (n2 - n1) ))
  echo "$side $per"
  eval "per_$side=$per"
done
awk -v o="$per_ours" -v d="$per_box2d" 'BEGIN { printf "ratio %.3f\n", o / d }'
