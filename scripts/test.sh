#!/usr/bin/env bash
# Sets up the machine, builds the project with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"

# Line tables are all the sanitizer reports need; fuller debug info costs build time (the
# tests' own code builds without any: cmake/Zov.cmake). The libraries compile several sources
# to a unit: a clean build is what this script does.
# clang compiles the tests in about half gcc's time and links them with lld; the optimised
# play build stays on gcc, so both must build warning-free.
build="$root/build/test"
jobs=$(nproc)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DZOV_SANITIZE=ON -DZOV_BUILD_TESTS=ON -DZOV_UNITY_LIBS=ON >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
# The shared-memory and temporary folders are as they were before: a test or fuzzer that
# leaves a folder there fails the run, named.
before=$(mktemp)
trap 'rm -f "$before"' EXIT
bash "$root/scripts/leftovers.sh" list >"$before"
status=0
ctest --output-on-failure -j "$jobs" --timeout 900 || status=$?
bash "$root/scripts/leftovers.sh" check "$before" || status=1
exit "$status"
