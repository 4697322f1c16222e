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
# A fuzzer that reads a bounded input says so (zov_add_fuzzer's MAX_LEN), and gets inputs up to
# that bound from the start: libFuzzer otherwise grows them only up to its largest seed, and
# past it too slowly for a fuzzer that runs a few inputs a second.
max_len=$(cat "$build/fuzz-seeds/$name.max_len" 2>/dev/null || true)
# A fuzzer with a dictionary of its format's tokens names it (zov_add_fuzzer's DICT).
dict=$(cat "$build/fuzz-seeds/$name.dict" 2>/dev/null || true)
fuzzer=$(find "$build" -name "${name}_fuzz" -type f -executable | head -n 1)
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 ${max_len:+-max_len="$max_len" -len_control=0} \
  ${dict:+-dict="$dict"} \
  "$corpus" ${seeds:+"$seeds"}
