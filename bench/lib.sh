# Shared pieces of the benchmark scripts; source it (POSIX sh, also read by bash):
#   . "$(dirname "$0")/lib.sh"
#
# bench_xvfb_start [WIDTHxHEIGHTxDEPTH]
#   Starts a virtual X server on the first free display from :150 to :199 (default screen
#   1280x720x24), waits until it takes connections and exports DISPLAY. Sets bench_xvfb_pid.
#   Stop it with bench_xvfb_stop (a trap on EXIT does it for you: bench_xvfb_start sets one,
#   chained with BENCH_ON_EXIT, a command the script wants run on the way out too).
#   Fails (status 1, a message on stderr) when no display could be started.
#
# bench_testsprite_fps SPRITES [ARGS...]
#   The average frame rate of SDL's own sprite test (testsprite2, Debian package libsdl2-tests) at
#   1280x720 with SPRITES sprites and ARGS, run for TESTSPRITE_SECONDS (default 6); 0 when it
#   printed none. The environment (DISPLAY, the rasterizer's) is the caller's.
#
# bench_instructions PROGRAM [ARGS...]
#   The instructions PROGRAM ARGS runs, counted by valgrind (cachegrind, no cache simulation; no
#   hardware counters needed), as one plain number.

bench_xvfb_pid=""

bench_xvfb_start() {
  _screen=${1:-1280x720x24}
  _display=""
  for _n in $(seq 150 199); do
    [ -e "/tmp/.X$_n-lock" ] && continue
    Xvfb ":$_n" -screen 0 "$_screen" -nolisten tcp >/dev/null 2>&1 &
    bench_xvfb_pid=$!
    for _ in $(seq 50); do
      [ -S "/tmp/.X11-unix/X$_n" ] && { _display=":$_n"; break; }
      kill -0 "$bench_xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    [ -n "$_display" ] && break
    kill "$bench_xvfb_pid" 2>/dev/null || true
    bench_xvfb_pid=""
  done
  if [ -z "$_display" ]; then
    echo "no free display for Xvfb" >&2
    return 1
  fi
  trap 'bench_xvfb_stop; eval "${BENCH_ON_EXIT:-}"' EXIT
  DISPLAY=$_display
  export DISPLAY
}

bench_xvfb_stop() {
  [ -n "$bench_xvfb_pid" ] && kill "$bench_xvfb_pid" 2>/dev/null
  bench_xvfb_pid=""
  return 0
}

bench_instructions() {
  valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null "$@" 2>&1 |
    sed -n 's/.*I *refs: *//p' | tr -d ,
}

bench_testsprite_fps() {
  _sprites=$1
  shift
  (cd /usr/libexec/installed-tests/SDL2 &&
    timeout -s INT "${TESTSPRITE_SECONDS:-6}" ./testsprite2 --geometry 1280x720 "$@" "$_sprites" icon.bmp 2>&1 || true) |
    awk '/frames per second/ { fps = $2 } END { print fps + 0 }'
}
