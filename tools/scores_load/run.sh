#!/usr/bin/env bash
# Measures tarvok-scores against the limit of its Redis on this machine, in one run:
#   1. redis-benchmark -t zadd with the same number of clients, straight to Redis;
#   2. scores_load: the same clients reporting (and reading) through the service.
# Everything runs on this machine (a unix socket and 127.0.0.1) and stops by itself.
# Usage: tools/scores_load/run.sh [BUILD_DIR] [CLIENTS] [SECONDS]
set -euo pipefail
build=${1:-build}
clients=${2:-50}
seconds=${3:-10}
work=$(mktemp -d)
redis_pid= service_pid=
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null || true
  [ -n "$redis_pid" ] && kill "$redis_pid" 2>/dev/null && wait "$redis_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

redis-server --port 0 --unixsocket "$work/redis.sock" --save '' --appendonly no --dir "$work" \
  --daemonize no >"$work/redis.log" 2>&1 &
redis_pid=$!
for _ in $(seq 200); do [ -S "$work/redis.sock" ] && break; sleep 0.05; done

echo "== redis-benchmark -t zadd, $clients clients"
bench=$(redis-benchmark -s "$work/redis.sock" -t zadd -c "$clients" -n 500000 -q | tr '\r' '\n' |
  grep 'requests per second' | tail -1)
echo "$bench"
redis-cli -s "$work/redis.sock" flushall >/dev/null
zadd=$(echo "$bench" | sed -n 's/^ZADD: \([0-9.]*\) requests per second.*/\1/p')

cat >"$work/scores.json" <<JSON
{"limits": {"reportsPerPlayer": {"perMinute": 1e9, "burst": 1e9},
            "requestsPerAddress": {"perMinute": 1e9, "burst": 1e9},
            "registrationsPerAddress": {"perMinute": 1e9, "burst": 1e9}}}
JSON
"$build/tarvok-scores" --config "$work/scores.json" --listen 127.0.0.1:0 --redis "unix:$work/redis.sock" \
  --log "$work/requests.log" >"$work/service.out" 2>&1 &
service_pid=$!
for _ in $(seq 200); do grep -q listening "$work/service.out" 2>/dev/null && break; sleep 0.05; done
port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/service.out")

echo "== scores_load, $clients clients, $seconds s (reports only, then 10% reads)"
only=$("$build/scores_load" --port "$port" --clients "$clients" --seconds "$seconds" --reads 0 --json) || true
mixed=$("$build/scores_load" --port "$port" --clients "$clients" --seconds "$seconds" --reads 10 --json) || true
echo "$only"
echo "$mixed"
# One line per pass: the rate against the ZADD limit, and the latencies.
for pass in "reports only:$only" "10% reads:$mixed"; do
  name=${pass%%:*}
  figures=${pass#*:}
  field() { echo "$figures" | sed -n "s/.*\"$1\":\([0-9.e+-]*\).*/\1/p"; }
  awk -v name="$name" -v rate="$(field reportsPerSecond)" -v zadd="$zadd" -v p99="$(field reportP99ms)" \
    -v all="$(field p99ms)" 'BEGIN { printf "%s: %.0f reports/s = %.2fx redis-benchmark ZADD (%.0f/s); report p99 %.2f ms, all p99 %.2f ms\n", name, rate, rate / zadd, zadd, p99, all }'
done
echo "request log lines: $(wc -l <"$work/requests.log")"
