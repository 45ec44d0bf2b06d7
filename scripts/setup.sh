#!/usr/bin/env bash
# Installs the Debian packages numora needs, when missing. Run as root on Debian (12 or
# later). Says what it installs; installs nothing twice.
#   setup.sh run    building and running numora and numora-calc
#   setup.sh test   that, and everything the tests, benchmarks, the Windows stage and the
#                   Debian packages' stage use
set -euo pipefail
need=${1:-test}

run_packages=(
  cmake g++ make pkg-config        # the build
  libx11-dev libxfixes-dev         # the X11 desktop
  libwayland-dev libwayland-bin    # the Wayland clipboard watcher (wayland-scanner)
  wayland-protocols                # the native Wayland window's protocols, at build time
  libatk1.0-dev libatk-bridge2.0-dev libglib2.0-dev   # screen readers (ATK and its AT-SPI bridge)
  libedit-dev                      # numora-calc's line editing at a terminal
)
test_packages=(
  googletest libgtest-dev          # unit tests
  ccache                           # the test builds' compiler cache
  python3                          # numora-calc at a pseudo-terminal
  libmuparser-dev bc               # benchmark peers
  clang libclang-rt-14-dev         # fuzzing and sanitizer builds
  xvfb xclip xdotool x11-utils     # end-to-end tests on a virtual display
  openbox                          # the same under a window manager
  sway kwin-wayland mutter xwayland dbus-daemon foot wl-clipboard x11-apps jq
  wayland-protocols python3-gi gir1.2-glib-2.0   # end-to-end tests on Wayland compositors
  grim wtype                       # screenshots of the native Wayland window on sway, and Return for its error box
  plasma-wayland-protocols         # KWin's fake input and output management, for the tests' pointer and scale
  at-spi2-core dbus-daemon python3-gi gir1.2-atspi-2.0 orca zenity   # screen readers end to end
  xfonts-base                      # the misc-fixed font that tools/make_font.py reads
  desktop-file-utils               # the desktop entry's check
  man-db groff-base mandoc         # the manual pages' checks
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64 wine file zip unzip xauth   # the Windows build and its tests
  wixl                             # the Windows installers (msitools)
  # The 32-bit Windows programs under 32-bit Wine, with the i386 X libraries that Wine's
  # X11 driver only recommends: without libXfixes it misses clipboard changes.
  wine32:i386 libxfixes3:i386 libxrender1:i386 libxrandr2:i386 libxi6:i386
  libxcursor1:i386 libxinerama1:i386 libxcomposite1:i386
  build-essential dpkg-dev debhelper lintian appstream libwayland-dev   # the Debian packages and their checks
)

case "$need" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: setup.sh [run|test]" >&2; exit 2 ;;
esac

# The i386 packages need the i386 architecture; dpkg keeps it once added.
foreign=0
for p in "${packages[@]}"; do
  [[ "$p" == *:i386 ]] && foreign=1
done
if ((foreign)) && ! dpkg --print-foreign-architectures | grep -qx i386; then
  if [ "$(id -u)" != 0 ]; then
    echo "setup: the i386 architecture is missing; run as root (or with sudo) to add it" >&2
    exit 1
  fi
  echo "setup: adding the i386 architecture"
  dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "setup: all packages present"
  exit 0
fi

if [ "$(id -u)" != 0 ]; then
  echo "setup: missing packages: ${missing[*]}" >&2
  echo "setup: run as root (or with sudo) to install them" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
