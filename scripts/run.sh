#!/usr/bin/env bash
# Sets up the machine, builds the game and runs it: scripts/run.sh <disc-image-or-folder> [options]
# When no file of the project changed since the last build, it starts the game straight away.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
game="$build/shell/zov_game"
stamp="$build/.play-build-stamp"

if [ -x "$game" ] && [ -f "$stamp" ] &&
   [ -z "$(find "$root" \( -path "$root/build" -o -path "$root/.git" \) -prune -o -type f -newer "$stamp" -print -quit)" ]; then
  exec "$game" "$@"
fi

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target zov_game
touch "$stamp"
exec "$game" "$@"
