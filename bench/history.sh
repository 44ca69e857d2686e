#!/usr/bin/env bash
# A long task history: settings files of 0, 2,000, 10,000 and 50,000 records in the stored
# format, each measured in a process of its own (the hardening page offscreen against the
# simulator). Prints the table of bench/RESULTS.md. Not part of the test run.
#   bench/history.sh [record counts...]      BUILD_DIR=build-bench by default
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARU_BUILD_TESTS=OFF -DVARU_BUILD_BENCH=ON >/dev/null
fi
flock /tmp/varu-build.lock cmake --build "$BUILD_DIR" -j2 --target bench_history
cd "$BUILD_DIR/bench"
ln -sfn ../bin/tool tool
stores=$(mktemp -d)
trap 'rm -rf "$stores"' EXIT
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(0 2000 10000 50000)
echo "| records | settings file | sign-in | idle CPU over 10 s | adding one task: time / stall (own work) | three tasks: time / stall (own work) | sign-out | resident memory |"
echo "|---|---|---|---|---|---|---|---|"
for n in "${counts[@]}"; do
  ./bench_history --generate "$n" "$stores/$n.db" /tmp/varu-bench-out/
  QT_QPA_PLATFORM=offscreen ./bench_history "$stores/$n.db"
done
