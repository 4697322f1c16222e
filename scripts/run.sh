#!/usr/bin/env bash
# Sets up the machine, builds the game and runs it: scripts/run.sh <disc-image-or-folder> [options]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target zov_game
exec "$build/shell/zov_game" "$@"
