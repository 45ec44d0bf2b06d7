# shellcheck shell=bash
# Starting and stopping real Wayland compositors for numora's end-to-end tests and the
# Wayland benchmark; sourced by tests/wayland-e2e/run.sh and bench/wayland/run.sh.
#
# Each compositor runs headless, with XWayland, as an unprivileged user (sway refuses
# root): when we are root, the user numora-e2e, created here on first use, and everything
# that talks to the compositor runs as that user. setpriv switches to it: unlike runuser
# it opens no login session, which costs a third of a second a call, and it leaves no
# process of its own between us and the program. Each compositor gets a
# runtime folder and home of its own under one work folder. Every program started here is
# the leader of a process group of its own, recorded, and stopped by e2e_cleanup, which
# the caller runs on exit.
#
# After e2e_start_sway, e2e_start_kwin or e2e_start_mutter: E2E_WAYLAND and E2E_DISPLAY
# name the compositor's Wayland socket and XWayland's display, E2E_RUNTIME its runtime
# folder; e2e_as_user and e2e_spawn run programs with them.

e2e_user=numora-e2e
e2e_groups=()   # process groups we started, stopped in reverse order by e2e_cleanup
E2E_WORK=
E2E_WAYLAND=
E2E_DISPLAY=
E2E_RUNTIME=
E2E_HOME=
E2E_SWAYSOCK=
E2E_XAUTHORITY=
E2E_BUS=

e2e_say() { echo "wayland-e2e: $*" >&2; }

# Makes the work folder and, as root, the test user. The folder is readable by that user,
# and the programs under test are copied into it, since a build folder may not be.
e2e_prepare() {
  E2E_WORK=$(mktemp -d /tmp/numora-e2e.XXXXXX)
  chmod 755 "$E2E_WORK"
  mkdir -p "$E2E_WORK/bin"
  if [ "$(id -u)" = 0 ]; then
    if ! id -u "$e2e_user" >/dev/null 2>&1; then
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
        "$e2e_user" 2>/dev/null || id -u "$e2e_user" >/dev/null 2>&1 || {
        e2e_say "cannot create the user $e2e_user"
        return 1
      }
    fi
    # XWayland puts its socket there; a fresh container may not have the folder yet.
    mkdir -p /tmp/.X11-unix
    chmod 1777 /tmp/.X11-unix
  fi
}

# Copies a program (or file) into the work folder; prints its new path.
e2e_install() {
  local target
  target="$E2E_WORK/bin/$(basename "$1")"
  cp "$1" "$target"
  chmod a+rx "$target"
  echo "$target"
}

e2e_chown() {
  if [ "$(id -u)" = 0 ]; then chown -R "$e2e_user" "$@"; fi
}

# The words that run a command as the test user, with the environment of the running
# compositor only: into e2e_prefix.
e2e_user_prefix() {
  e2e_prefix=()
  [ "$(id -u)" = 0 ] && e2e_prefix=(setpriv --reuid="$e2e_user" --regid="$e2e_user" --init-groups --)
  e2e_prefix+=(env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$E2E_HOME" LANG=C.UTF-8
    XDG_RUNTIME_DIR="$E2E_RUNTIME")
  [ -n "$E2E_WAYLAND" ] && e2e_prefix+=(WAYLAND_DISPLAY="$E2E_WAYLAND")
  [ -n "$E2E_DISPLAY" ] && e2e_prefix+=(DISPLAY="$E2E_DISPLAY")
  [ -n "$E2E_SWAYSOCK" ] && e2e_prefix+=(SWAYSOCK="$E2E_SWAYSOCK")
  [ -n "$E2E_XAUTHORITY" ] && e2e_prefix+=(XAUTHORITY="$E2E_XAUTHORITY")
  [ -n "$E2E_BUS" ] && e2e_prefix+=(DBUS_SESSION_BUS_ADDRESS="$E2E_BUS")
  return 0
}

e2e_as_user() {
  e2e_user_prefix
  "${e2e_prefix[@]}" "$@"
}

# Starts a command as the test user in the background, as a process group of its own;
# stdout and stderr go to the given log. Sets e2e_pid.
e2e_spawn() {
  local log=$1
  shift
  e2e_user_prefix
  setsid "${e2e_prefix[@]}" "$@" >"$log" 2>&1 </dev/null &
  e2e_pid=$!
  e2e_groups+=("$e2e_pid")
}

# Stops one process group: TERM, then KILL after two seconds.
e2e_stop() {
  local group=$1
  kill -TERM -- "-$group" 2>/dev/null || return 0
  for _ in $(seq 20); do
    kill -0 -- "-$group" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$group" 2>/dev/null
  wait "$group" 2>/dev/null
  return 0
}

# Stops every program started so far, the compositor among them, the last first, and
# the compositors' first programs (groups of their own), whether or not they were seen
# to be ready.
e2e_stop_all() {
  local i waiting group
  for ((i = ${#e2e_groups[@]} - 1; i >= 0; i--)); do
    e2e_stop "${e2e_groups[$i]}"
  done
  e2e_groups=()
  for waiting in ${E2E_WORK:+"$E2E_WORK"/*/waiting}; do
    [ -f "$waiting" ] || continue
    group=$(tr -d ' \n' <"$waiting")
    [[ $group =~ ^[0-9]+$ ]] && ((group > 1)) && e2e_stop "$group"
    rm -f "$waiting"
  done
  E2E_WAYLAND=
  E2E_DISPLAY=
  E2E_SWAYSOCK=
  E2E_XAUTHORITY=
  E2E_BUS=
}

e2e_cleanup() {
  e2e_stop_all
  if [ -n "$E2E_WORK" ] && [ -z "${E2E_KEEP:-}" ]; then rm -rf "$E2E_WORK"; fi
}

# Waits up to $1 seconds for a command to succeed.
e2e_wait() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}

# A new runtime folder and home for the next compositor.
e2e_session_folders() {
  local name=$1
  E2E_RUNTIME="$E2E_WORK/$name/run"
  E2E_HOME="$E2E_WORK/$name/home"
  mkdir -p "$E2E_RUNTIME" "$E2E_HOME"
  chmod 700 "$E2E_RUNTIME"
  e2e_chown "$E2E_WORK/$name"
  E2E_WAYLAND=
  E2E_DISPLAY=
  E2E_SWAYSOCK=
  E2E_XAUTHORITY=
  E2E_BUS=
}

# Whether the compositor (its first process: right after the start its group may not
# exist yet) has started, or has ended.
e2e_started() { [ -s "$1" ] || ! kill -0 "$2" 2>/dev/null; }

# The compositor's first started program writes the environment it was given there:
# WAYLAND_DISPLAY and DISPLAY, once XWayland is up. Waits for the file and then for
# XWayland to answer.
e2e_await_session() {
  local name=$1 group=$2 log=$3
  local ready="$E2E_WORK/$name/ready"
  # A compositor that ends at start is not waited for.
  if ! e2e_wait 30 e2e_started "$ready" "$group" || [ ! -s "$ready" ]; then
    e2e_say "$name did not start (30 s at most); its log:"
    tail -n 40 "$log" >&2
    return 1
  fi
  E2E_WAYLAND=$(sed -n 1p "$ready")
  E2E_DISPLAY=$(sed -n 2p "$ready")
  E2E_SWAYSOCK=$(sed -n 3p "$ready")
  E2E_XAUTHORITY=$(sed -n 4p "$ready")
  E2E_BUS=$(sed -n 5p "$ready")
  if [ -z "$E2E_WAYLAND" ] || [ -z "$E2E_DISPLAY" ]; then
    e2e_say "$name gave no WAYLAND_DISPLAY or DISPLAY (\"$E2E_WAYLAND\", \"$E2E_DISPLAY\")"
    return 1
  fi
  if ! e2e_wait 30 e2e_as_user timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1; then
    e2e_say "XWayland $E2E_DISPLAY of $name does not answer; the log:"
    tail -n 40 "$log" >&2
    return 1
  fi
  e2e_say "$name runs: WAYLAND_DISPLAY=$E2E_WAYLAND DISPLAY=$E2E_DISPLAY"
}

# A script for the compositor to start first: it writes its process group to the file
# "waiting" beside it (a compositor starts its programs in groups of their own), then
# WAYLAND_DISPLAY, DISPLAY, SWAYSOCK, XAUTHORITY and DBUS_SESSION_BUS_ADDRESS to the
# file "ready", and waits.
e2e_ready_script() {
  local dir=$1
  cat >"$dir/ready.sh" <<EOF
#!/bin/sh
ps -o pgid= -p \$\$ >"$dir/waiting"
printf '%s\n' "\$WAYLAND_DISPLAY" "\$DISPLAY" "\${SWAYSOCK:-}" "\${XAUTHORITY:-}" \\
  "\${DBUS_SESSION_BUS_ADDRESS:-}" >"$dir/ready.part"
mv "$dir/ready.part" "$dir/ready"
exec sleep 100000
EOF
  chmod 755 "$dir/ready.sh"
  e2e_chown "$dir/ready.sh"
}

# sway, headless, drawing with pixman, without input devices, XWayland started at once.
e2e_start_sway() {
  e2e_session_folders sway
  local dir="$E2E_WORK/sway"
  e2e_ready_script "$dir"
  cat >"$dir/config" <<EOF
xwayland force
output * resolution 1024x768
exec $dir/ready.sh
EOF
  e2e_chown "$dir/config"
  e2e_spawn "$dir/log" env WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway --config "$dir/config"
  e2e_await_session sway "$e2e_pid" "$dir/log"
}

# KWin on a virtual output with XWayland. Its binary carries file capabilities that a
# container may refuse to run; a plain copy of it has none. It needs a writable home and
# Qt's offscreen platform, and starts the programs named after its options once XWayland
# is up.
e2e_start_kwin() {
  e2e_session_folders kwin
  local dir="$E2E_WORK/kwin" kwin
  kwin=$(e2e_install "$(command -v kwin_wayland)")
  e2e_ready_script "$dir"
  # Its fake input (the tests' pointer) and screenshots for any program.
  e2e_spawn "$dir/log" env QT_QPA_PLATFORM=offscreen KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
    KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 dbus-run-session -- "$kwin" --virtual --xwayland --width 1024 --height 768 \
    --socket numora-e2e-kwin "$dir/ready.sh"
  e2e_await_session kwin "$e2e_pid" "$dir/log"
}

# GNOME's compositor, mutter, headless on a virtual monitor, with XWayland; it runs the
# command after "--" once it is up.
e2e_start_mutter() {
  e2e_session_folders mutter
  local dir="$E2E_WORK/mutter"
  e2e_ready_script "$dir"
  e2e_spawn "$dir/log" dbus-run-session -- mutter --headless --wayland \
    --virtual-monitor 1024x768 --wayland-display numora-e2e-mutter -- "$dir/ready.sh"
  e2e_await_session mutter "$e2e_pid" "$dir/log"
}
