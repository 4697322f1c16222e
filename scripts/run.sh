#!/usr/bin/env bash
# Sets up the machine, builds the game and runs it: scripts/run.sh <disc-image-or-folder> [options]
# When no file of the project changed since the last build, it starts the game straight away.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
. "$root/scripts/play-build.sh"
play_build game zov_game
exec "$build/shell/zov_game" "$@"
