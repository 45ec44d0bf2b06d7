#!/usr/bin/env bash
# The Debian packages as a user meets them: builds them from a copy of the source tree,
# checks them with lintian, installs them with apt-get, runs the installed programs from
# /usr/bin (numora under Xvfb, from a folder of its own), purges them, and checks that
# nothing of them is left in /usr. Run as root on Debian 12, after the release build's
# tests: the window's check is that build's packaging_window_test and numora-xtool.
#   test-package.sh [RELEASE-BUILD-FOLDER]      (default: build)
# The packages' own build skips the suites (nocheck): they have run already. It compiles
# through ccache, when there is one, in the cache of the other builds
# (scripts/compiler-cache.sh): CMake takes the launcher from the environment, and
# dpkg-buildflags' -ffile-prefix-map already keeps the copy's folder out of the objects.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
jobs=$(nproc)
packages=(numora numora-calc)
. "$root/scripts/compiler-cache.sh"

for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'installed'; then
    echo "FAIL $p is installed already; this stage installs and purges it (apt-get purge $p)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
installed=0
lintian=
cleanup() {
  if [ -n "$lintian" ]; then
    kill "$lintian" 2>/dev/null || true
    wait "$lintian" 2>/dev/null || true
  fi
  if ((installed)); then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${packages[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "-- build the packages (dpkg-buildpackage writes beside its source: a copy in $work) (at ${SECONDS} s)"
mkdir "$work/numora"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # What the tree holds now, committed or not; no build folders.
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && tar --null -T - -cf -) | tar -xf - -C "$work/numora"
else
  tar -C "$root" --exclude='./build*' --exclude=./.cache -cf - . | tar -xf - -C "$work/numora"
fi
# Without a network, where this machine lets a process have a namespace of its own.
offline=()
if unshare --net true 2>/dev/null; then
  offline=(unshare --net)
else
  echo "note the build runs with the network (no network namespace here)"
fi
cache=()
if command -v ccache >/dev/null; then
  cache=(CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
    CCACHE_BASEDIR="$work/numora" CCACHE_STATSLOG="$work/ccache-stats.log")
fi
start=$SECONDS
(cd "$work/numora" &&
  env "${cache[@]}" DEB_BUILD_OPTIONS="nocheck parallel=$jobs" "${offline[@]}" \
    dpkg-buildpackage -b -us -uc -Pnocheck \
    >"$work/build.log" 2>&1) || { tail -n 40 "$work/build.log"; echo "FAIL dpkg-buildpackage"; exit 1; }
echo "ok   dpkg-buildpackage -b${offline:+ (in ${offline[*]})}"
cache_report dpkg-buildpackage "$work/ccache-stats.log" $((SECONDS - start))
changes=$(ls "$work"/numora_*.changes)
debs=()
for p in "${packages[@]}"; do
  debs+=("$(ls "$work/${p}"_*.deb)")
done
version=$(dpkg-deb -f "${debs[0]}" Version)
for deb in "${debs[@]}"; do
  echo "ok   ${deb##*/}: Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB," \
    "Depends: $(dpkg-deb -f "$deb" Depends)"
done
# The window's screen reader module brings ATK's bridge among numora's needs.
if ! dpkg-deb -f "${debs[0]}" Depends | grep -q 'libatk-bridge2.0-0'; then
  echo "FAIL numora does not depend on ATK's bridge: $(dpkg-deb -f "${debs[0]}" Depends)"
  exit 1
fi
# numora-calc is for machines without a desktop: no display library among its needs.
if dpkg-deb -f "${debs[1]}" Depends | grep -Eiq 'x11|xfixes|wayland|xcb|atk|glib'; then
  echo "FAIL numora-calc depends on a display library: $(dpkg-deb -f "${debs[1]}" Depends)"
  exit 1
fi

echo "-- lintian (no error and no warning; the informational tags are shown) (at ${SECONDS} s)"
# It reads only the built files: it runs while they are installed and tried, and its
# verdict is awaited before the purge.
lintian --display-info --fail-on error,warning "$changes" >"$work/lintian.log" 2>&1 &
lintian=$!

echo "-- install with apt-get (at ${SECONDS} s)"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${debs[@]}" \
  >"$work/install.log" 2>&1 || { cat "$work/install.log"; echo "FAIL apt-get install"; exit 1; }
files=$(dpkg -L "${packages[@]}")

echo "-- the installed programs, from a folder of their own (at ${SECONDS} s)"
away=$(mktemp -d -p "$work")
cd "$away"
answer=$(/usr/bin/numora-calc '2*21')
[ "$answer" = 42 ] || { echo "FAIL numora-calc 2*21 printed '$answer'"; exit 1; }
echo "ok   numora-calc 2*21: $answer"
answer=$(numora --version)
[ "$answer" = "numora $version" ] || { echo "FAIL numora --version printed '$answer', the package is $version"; exit 1; }
echo "ok   numora --version: $answer"
# Only the data folder holds a font: not the program's folder, not the working folder.
[ -f /usr/share/numora/font.bmp ] && [ ! -e /usr/bin/font.bmp ] ||
  { echo "FAIL the font is not only in /usr/share/numora"; exit 1; }
cmake --build "$build" --target packaging_window_test numora-xtool -j "$jobs" >/dev/null
"$root/tests/platform/x11/with_xvfb.sh" "$build/packaging_window_test" --gtest_brief=1 \
  "$(command -v numora)" /usr/share/numora/font.bmp "$build/numora-xtool" ||
  { echo "FAIL the installed numora under Xvfb"; exit 1; }
[ "$(command -v numora)" = /usr/bin/numora ] || { echo "FAIL numora is not /usr/bin/numora"; exit 1; }
echo "ok   /usr/bin/numora under Xvfb, started in $away: its font found, 2*21 shows 42"
cd "$root"

echo "-- lintian's verdict (at ${SECONDS} s)"
lintian_status=0
wait "$lintian" || lintian_status=$?
lintian=
cat "$work/lintian.log"
((lintian_status == 0)) || { echo "FAIL lintian"; exit 1; }

echo "-- purge (at ${SECONDS} s)"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${packages[@]}" >"$work/purge.log" 2>&1 ||
  { cat "$work/purge.log"; echo "FAIL apt-get purge"; exit 1; }
installed=0
left=()
while read -r path; do
  # A folder stays when another package has it too (/usr/share/icons/hicolor/...).
  if [ -e "$path" ] && { [ ! -d "$path" ] || ! dpkg-query -S "$path" >/dev/null 2>&1; }; then
    left+=("$path")
  fi
done < <(grep '^/usr/' <<<"$files")
left+=($(find /usr -iname '*numora*' 2>/dev/null))
if ((${#left[@]})); then
  echo "FAIL left in /usr after the purge: ${left[*]}"
  exit 1
fi
echo "ok   purged: nothing of the $(grep -c '^/usr/' <<<"$files") paths the packages had is left in /usr"
echo "package stage passed"
