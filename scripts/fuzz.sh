#!/usr/bin/env bash
# Builds the libFuzzer entry points with clang, ASan and UBSan and runs one:
#   scripts/fuzz.sh <name> [seconds]     (name as in <name>_fuzz, e.g. xdvdfs)
# It starts from the seeds CTest runs for that fuzzer, the folder its zov_add_fuzzer names.
# ZOV_FUZZ_JOBS sets the build's jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
name=${1:?usage: scripts/fuzz.sh <name> [seconds]}
seconds=${2:-600}

build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZOV_SANITIZE=ON -DZOV_FUZZ=ON -DZOV_BUILD_TESTS=ON >/dev/null
[ -f "$build/fuzz-seeds/$name" ] || { echo "fuzz: no fuzzer named $name" >&2; exit 1; }
cmake --build "$build" -j "${ZOV_FUZZ_JOBS:-$(nproc)}" --target "${name}_fuzz" "${name}_corpus"
corpus="$build/fuzz-corpus/$name"
mkdir -p "$corpus"
seeds=$(cat "$build/fuzz-seeds/$name")
fuzzer=$(find "$build" -name "${name}_fuzz" -type f -executable | head -n 1)
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$corpus" ${seeds:+"$seeds"}
