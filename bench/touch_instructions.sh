#!/bin/sh
# Instructions per frame of the test street without the touch controls, with them idle and with
# two fingers on them, counted by valgrind (no hardware counters needed). Each case runs twice with
# different frame counts and the difference is divided by the extra frames, so start-up drops out.
#   bench/touch_instructions.sh [build/bench/bench_touch] [N1 N2]
set -eu
bin=${1:-build/bench/bench_touch}
n1=${2:-300}
n2=${3:-900}
. "$(dirname "$0")/lib.sh"
count() { bench_instructions "$bin" --frames "$1" "$2"; }
for mode in no-controls idle two-fingers; do
  a=$(count "$n1" "$mode")
  b=$(count "$n2" "$mode")
  echo "$mode $(( (b - a) / (n2 - n1) ))"
done
