#!/usr/bin/env bash
# Every function of the program that the system calls back (declared CALLBACK: window
# procedures, and enumeration or timer procedures should any come) is noexcept and runs
# its whole body through guardCallback (src/framework/callback.h), so that no exception
# reaches the system's frames. src/platform is our Win32 subset, the system's side, and is
# not looked at.
# usage: check_callbacks.sh SOURCE-ROOT
#        check_callbacks.sh --self-test SOURCE-ROOT   the check must catch broken copies
set -euo pipefail

# Prints one line per function defined with CALLBACK in the files: "ok NAME" or
# "FAIL FILE:LINE NAME: why".
scan() {
  awk '
    function report(   name) {
      name = signature
      sub(/\(.*/, "", name)
      sub(/.*[[:space:]]/, "", name)
      if (signature !~ /\)[[:space:]]*noexcept/)
        printf "FAIL %s:%d %s: not noexcept\n", FILENAME, start, name
      else if (body !~ /^[[:space:]]*return[[:space:]]+guardCallback[[:space:]]*\(/)
        printf "FAIL %s:%d %s: its body does not go through guardCallback\n", FILENAME, start, name
      else
        printf "ok %s\n", name
    }
    FNR == 1 { state = "" }
    /^[[:space:]]*\/\// { next }
    state == "" && /[[:space:]]CALLBACK[[:space:]]/ && !/typedef/ {
      state = "signature"; signature = ""; start = FNR
    }
    state == "signature" {
      signature = signature " " $0
      if ($0 ~ /;[[:space:]]*$/ && $0 !~ /\{/) { state = ""; next }  # a declaration
      if ($0 ~ /\{/) {
        rest = $0; sub(/^[^{]*\{/, "", rest)
        if (rest ~ /[^[:space:]]/) { body = rest; report(); state = "" }
        else state = "body"
      }
      next
    }
    state == "body" && /[^[:space:]]/ { body = $0; report(); state = "" }
  ' "$@"
}

check() { # root
  local files results
  mapfile -t files < <(find "$1/src" -path "$1/src/platform" -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -print | sort)
  results=$(scan "${files[@]}")
  if ! grep -q '^ok windowProc$' <<<"$results"; then
    echo "FAIL the window procedure windowProc was not found as a checked callback"
    return 1
  fi
  if grep '^FAIL' <<<"$results"; then
    return 1
  fi
  echo "ok   every callback goes through guardCallback:" $(sed -n 's/^ok //p' <<<"$results")
}

if [ "${1:-}" = --self-test ]; then
  root=$2
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  failures=0
  freshCopy() {
    rm -rf "$work/copy"
    mkdir -p "$work/copy"
    cp -r "$root/src" "$work/copy/src"
  }
  breakCopy() { # description sed-expression file
    freshCopy
    sed -i "$2" "$work/copy/src/$3"
    if check "$work/copy" >/dev/null; then
      echo "FAIL the check passes a copy where $1"
      failures=$((failures + 1))
    else
      echo "ok   caught: $1"
    fi
  }
  check "$root" >/dev/null || { echo "FAIL the sources themselves do not pass"; exit 1; }
  breakCopy "windowProc is not noexcept" 's/LPARAM lParam) noexcept$/LPARAM lParam)/' \
    framework/window.cpp
  breakCopy "windowProc calls the application directly" \
    's/return guardCallback(/if (lParam == 1) throw 1;\n    return guardCallback(/' framework/window.cpp
  breakCopy "windowProc is gone" 's/windowProc(HWND hwnd/someProc(HWND hwnd/' framework/window.cpp
  freshCopy
  cat >>"$work/copy/src/framework/window.cpp" <<'CPP'
BOOL CALLBACK enumProc(HWND window, LPARAM parameter) noexcept
{
    return TRUE;
}
CPP
  if check "$work/copy" >/dev/null; then
    echo "FAIL the check passes a copy with an unguarded enumeration procedure"
    failures=$((failures + 1))
  else
    echo "ok   caught: an unguarded enumeration procedure"
  fi
  exit $((failures > 0))
fi

check "$1"
