#!/usr/bin/env bash
# The batch benchmarks on PostgreSQL through a proxy that adds latency, as across a network.
#   bench_latency.sh [OUT_DIR]
# Environment: BENCH_BIN (default build-release/bin; the release build is made when it is the
# default), BENCH_DELAYS (round trips added in ms, default "direct 0 0.5 1"; half each way;
# "direct" bypasses the proxy, to show the proxy's own cost),
# BENCH_PG_PORT and BENCH_PROXY_PORT (default: free ports from 56460 and 56470),
# BENCH_LIST (lines "program filter", default below), ORVANE_BENCH_REPETITIONS (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-bench-latency}
BIN=${BENCH_BIN:-build-release/bin}
if [ -z "${BENCH_BIN:-}" ]; then
  ./scripts/deps.sh
  ORVANE_BUILD_DIR=build-release ORVANE_BUILD_TYPE=Release ./scripts/build.sh
fi
# The rescore reads the shipped standard beside the program.
[ -d "$BIN/standard-2014" ] || cp -r data/standard-2014 "$BIN/"
DELAYS=${BENCH_DELAYS:-direct 0 0.5 1}
LIST=${BENCH_LIST:-"bench_dataset (UpdateBatch|Prepared|OpenDataset|ForwardIterate).*/pg:1
bench_rescore RescoreBatch/pg:1
bench_generation (GenerateTerm|InsertBaseline)/pg:1
bench_marks TermMarks/pg:1
bench_report (ReportApply|ReportClasses)/pg:1"}
export ORVANE_BENCH_REPETITIONS=${ORVANE_BENCH_REPETITIONS:-1}
free_port() {
  local p=$1
  while (exec 3<>/dev/tcp/127.0.0.1/"$p") 2>/dev/null; do p=$((p + 1)); done
  echo "$p"
}
PG_PORT=${BENCH_PG_PORT:-$(free_port 56460)}
PROXY_PORT=${BENCH_PROXY_PORT:-$(free_port 56470)}
mkdir -p "$OUT"
PGDIR=$(mktemp -d)
PROXY_PID=
cleanup() {
  [ -n "$PROXY_PID" ] && kill "$PROXY_PID" 2>/dev/null || true
  ./scripts/pg_throwaway.sh stop "$PGDIR"
}
trap cleanup EXIT
./scripts/pg_throwaway.sh start "$PGDIR" "$PG_PORT"
export ORVANE_TEST_PG_USER=postgres ORVANE_TEST_PG_PASSWORD=postgres QT_QPA_PLATFORM=offscreen
run_all() {
  while read -r program filter; do
    [ -n "$program" ] || continue
    echo "== $program at $1 ms" >&2
    "$BIN/$program" --benchmark_filter="$filter" --benchmark_format=console \
      --benchmark_out="$OUT/$program-$1.json" --benchmark_out_format=json \
      | tee "$OUT/$program-$1.txt" || echo "$program failed at $1 ms" >&2
  done <<<"$LIST"
}
for delay in $DELAYS; do
  export ORVANE_TEST_PG_SERVER="127.0.0.1:$PROXY_PORT"
  if [ "$delay" = direct ]; then
    export ORVANE_TEST_PG_SERVER="127.0.0.1:$PG_PORT"
    run_all "$delay"
    continue
  fi
  half=$(python3 -c "print($delay / 2)")
  python3 scripts/latency_proxy.py --listen "$PROXY_PORT" --target "127.0.0.1:$PG_PORT" \
    --up "$half" --down "$half" >"$OUT/proxy.log" 2>&1 &
  PROXY_PID=$!
  for _ in $(seq 50); do grep -q ready "$OUT/proxy.log" 2>/dev/null && break; sleep 0.1; done
  run_all "$delay"
  kill "$PROXY_PID"
  wait "$PROXY_PID" 2>/dev/null || true
  PROXY_PID=
done
