#!/usr/bin/env bash
# Plays the synthetic game copy the tests use, for a first look without a game copy of your
# own: scripts/try.sh [options]. Sets up the machine and builds the game and the copy's writer
# as run.sh does, writes the copy to build/release/test-copy and starts it in a window. Its
# saves go to build/release/test-copy-saves, apart from those of a real copy. Options are the
# game's own (run.sh's, without the disc); they come after --windowed and so override it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
. "$root/scripts/play-build.sh"
play_build try zov_game make_test_copy

copy="$build/test-copy"
writer="$build/tests/fixtures/make_test_copy"
# Written again whenever the writer changed.
if [ ! -f "$copy.iso" ] || [ "$writer" -nt "$copy.iso" ]; then
  rm -rf "$copy" "$copy.iso"
  "$writer" "$copy" >/dev/null
fi
echo "Playing the synthetic copy $copy (saves in $copy-saves)."
exec "$build/shell/zov_game" "$copy" --windowed --saves "$copy-saves" "$@"
