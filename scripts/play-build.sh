# Sourced by run.sh and try.sh: builds the optimised program (and what else they name) in the
# play tree, build/release. A clean build says what it does in one line and shows its
# progress on one updating line; its log is printed only when it fails. When no file of the
# project changed since the last build of the same targets, nothing runs at all.

# play_build <stamp-name> <target>...
play_build() {
  local stamp="$build/.play-build-stamp-$1"
  shift
  if [ -f "$stamp" ] &&
     [ -z "$(find "$root" \( -path "$root/build" -o -path "$root/.git" \) -prune -o -type f -newer "$stamp" -print -quit)" ]; then
    return 0
  fi

  bash "$root/scripts/setup.sh"
  mkdir -p "$build"
  local log="$build/play-build.log"
  local jobs
  jobs=$(nproc)
  if [ ! -f "$build/build.ninja" ]; then
    # Measured: 10 minutes on two cores.
    echo "Building the game in build/release with $jobs jobs: about $(((20 + jobs - 1) / jobs)) minutes the first" \
         "time, later only what changed."
  fi
  local started=$SECONDS
  if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOV_BUILD_TESTS=OFF \
         -DZOV_BUILD_TEST_COPY=ON -DZOV_UNITY_LIBS=ON >"$log" 2>&1; then
    cat "$log" >&2
    echo "The build could not be configured (log above, also in $log)." >&2
    exit 1
  fi
  NINJA_STATUS="[%f/%t] " cmake --build "$build" -j "$jobs" --target "$@" >>"$log" 2>&1 &
  local pid=$!
  if [ -t 1 ]; then
    while kill -0 "$pid" 2>/dev/null; do
      local status
      status=$(tail -c 400 "$log" | grep -o '^\[[0-9]*/[0-9]*\]' | tail -n 1 || true)
      printf '\r  building %s %ds ' "$status" $((SECONDS - started))
      sleep 1
    done
    printf '\r\033[K'
  fi
  if ! wait "$pid"; then
    cat "$log" >&2
    echo "The build failed (log above, also in $log)." >&2
    exit 1
  fi
  echo "Built in $((SECONDS - started)) s."
  touch "$stamp"
}
