#!/usr/bin/env bash
# Builds the benchmarks optimised (no sanitizers) and runs them; arguments go to every
# benchmark binary (for example --benchmark_filter=Xdvdfs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"

build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOV_BUILD_TESTS=ON -DZOV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
for b in $(find "$build/bench" -name "*_bench" -type f -executable | sort); do
  "$b" "$@"
done
