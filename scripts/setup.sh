#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run the game.
# Idempotent: a second run installs nothing and builds nothing.
set -euo pipefail

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  clang lld libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev
  libgl1-mesa-dri libegl-mesa0 libegl-dev libgl-dev libgles-dev mesa-common-dev
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev libxss-dev libxtst-dev
  libxkbcommon-dev
  libasound2-dev libpulse-dev libdbus-1-dev libudev-dev
  zenity xvfb xauth
  ffmpeg a56 libpng-dev
  dpkg-dev fakeroot
)

# What the steps print goes to a log, shown only when a step fails.
log=$(mktemp)
work=""
trap 'rm -rf "$log" ${work:+"$work"}' EXIT
quietly() {
  if ! "$@" >>"$log" 2>&1; then
    cat "$log" >&2
    echo "setup: failed: $*" >&2
    exit 1
  fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${#missing[@]} Debian packages with apt-get (a few minutes): ${missing[*]}"
  quietly $SUDO apt-get update -qq
  quietly $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# SDL3 is not packaged for Debian 12: build it once from Debian's own source package
# of the next release. Only a source entry is added; binary packages stay on Debian 12.
if ! pkg-config --exists sdl3; then
  src_list=/etc/apt/sources.list.d/zov-sdl3-src.sources
  if [ ! -f "$src_list" ]; then
    # Reuse the mirror this machine already uses for Debian's main archive.
    uri=$(grep -h -E '^URIs:' /etc/apt/sources.list.d/debian.sources 2>/dev/null | grep -v security | head -n 1 | awk '{print $2}')
    if [ -z "$uri" ]; then
      uri=$(grep -h -E '^deb ' /etc/apt/sources.list 2>/dev/null | grep -v security | head -n 1 | awk '{print $2}')
    fi
    [ -n "$uri" ] || { echo "setup: cannot find the Debian mirror in the apt sources" >&2; exit 1; }
    printf 'Types: deb-src\nURIs: %s\nSuites: trixie\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' "$uri" \
      | $SUDO tee "$src_list" >/dev/null
    quietly $SUDO apt-get update -qq
  fi
  echo "setup: building SDL3 from Debian's source package and installing it under /usr/local (a few minutes)"
  work=$(mktemp -d)
  chmod 755 "$work"  # apt fetches sources as its own unprivileged user
  quietly bash -c "cd '$work' && apt-get source -qq --download-only libsdl3 && dpkg-source -x --no-check ./*.dsc sdl3"
  quietly cmake -S "$work/sdl3" -B "$work/build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr/local \
    -DSDL_TESTS=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_EXAMPLES=OFF -DSDL_INSTALL_TESTS=OFF \
    -DSDL_STATIC=OFF -DSDL_SHARED=ON \
    -DSDL_X11=ON -DSDL_WAYLAND=OFF -DSDL_KMSDRM=OFF -DSDL_VULKAN=OFF -DSDL_RENDER_VULKAN=OFF \
    -DSDL_OPENGL=ON -DSDL_OPENGLES=ON -DSDL_OFFSCREEN=ON -DSDL_DUMMYVIDEO=ON \
    -DSDL_ALSA=ON -DSDL_PULSEAUDIO=ON -DSDL_PIPEWIRE=OFF -DSDL_JACK=OFF -DSDL_SNDIO=OFF -DSDL_DUMMYAUDIO=ON \
    -DSDL_DBUS=ON -DSDL_IBUS=OFF -DSDL_HIDAPI=ON -DSDL_CAMERA=OFF
  quietly cmake --build "$work/build"
  quietly $SUDO cmake --install "$work/build"
  quietly $SUDO ldconfig
  pkg-config --exists sdl3 || { echo "setup: SDL3 did not install" >&2; exit 1; }
  echo "setup: SDL3 $(pkg-config --modversion sdl3) installed"
fi
