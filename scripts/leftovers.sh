#!/usr/bin/env bash
# What the tests and fuzzers leave in the shared-memory and temporary folders:
#   scripts/leftovers.sh list            the zov-* entries there now, one path a line
#   scripts/leftovers.sh check <before>  fails, naming them, when entries are there that
#                                        were not in <before> (a list this script wrote)
# The tests name their folders zov-<kind>-<process id>-<number>; one whose process still
# runs belongs to a run still going (another checkout's tests, a fuzzer) and is not counted.
set -euo pipefail

list() {
  local parent
  for parent in /dev/shm "${TMPDIR:-/tmp}"; do
    [ -d "$parent" ] || continue
    find "$parent" -mindepth 1 -maxdepth 1 -name 'zov-*' -print
  done | sort -u
}

case "${1:-}" in
  list) list ;;
  check)
    before=${2:?usage: scripts/leftovers.sh check <before>}
    left=()
    while IFS= read -r path; do
      [ -n "$path" ] || continue
      name=${path##*/}
      if [[ $name =~ ^zov-.+-([0-9]+)-[0-9]+$ ]] && [ -d "/proc/${BASH_REMATCH[1]}" ]; then continue; fi
      left+=("$path")
    done < <(comm -13 "$before" <(list))
    if [ "${#left[@]}" -gt 0 ]; then
      echo "the tests left ${#left[@]} entries in the shared-memory and temporary folders:" >&2
      printf '  %s\n' "${left[@]}" >&2
      exit 1
    fi
    ;;
  *)
    echo "usage: scripts/leftovers.sh list | check <before>" >&2
    exit 2
    ;;
esac
