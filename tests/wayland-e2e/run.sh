#!/usr/bin/env bash
# numora end to end on real Wayland compositors with XWayland: sway (headless) and KWin
# (virtual), which offer the data-control protocol, and GNOME's mutter (headless), which
# does not; each started once for all of the checks below.
#
#   tests/wayland-e2e/run.sh [BUILD]    BUILD holds numora, font.bmp, numora-xwdrows and
#                                       numora-wlwindow (default build/)
#
# On each compositor a Wayland window holds the focus (foot on sway; numora-wlwindow,
# which reports its focus, on KWin and mutter) while numora's window shows through
# XWayland, and then:
#   - wl-copy copies "6*7": numora's first row shows 42;
#   - a click on that row copies it: wl-paste and xclip both paste 42;
#   - numora does not print its own copy again: the next row stays blank, and the next
#     wl-copy ("9-1") lands there;
#   - an X11 program (xclip) copies "1+2": the row after shows 3;
#   - on sway and KWin, xclip copies "4+4" and at once wl-copy copies "5*5": both show;
#   - with an X11 window (xlogo) focused, xclip copies "2*5": the compositor passes it on
#     to Wayland programs, and numora shows 10 once;
#   - the window stays on top, a drag moves it (on sway, which does not let an X11
#     program move its own floating window, as sway's own move, driven by a virtual
#     pointer), and a right click ends numora.
# The window is read from xwd dumps of it on XWayland's display. Then, on sway and KWin in
# the same start, numora's native window, with no DISPLAY (native.sh). Pictures of the
# window at each step are left in BUILD/wayland-e2e/ for a look.
#
# Skips (exit 0, with a message) when no compositor is installed; each compositor that is
# installed is tested. WAYLAND_E2E (default "sway kwin mutter") names those to test.
# Every program started here is stopped on exit, failed or not, and every wait has a
# limit.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
. "$root/tests/wayland-e2e/compositor.sh"

compositors=()
for name in ${WAYLAND_E2E:-sway kwin mutter}; do
  case $name in
    sway) command -v sway >/dev/null && compositors+=(sway) ;;
    kwin) command -v kwin_wayland >/dev/null && compositors+=(kwin) ;;
    mutter) command -v mutter >/dev/null && /usr/bin/python3 -c 'import gi' 2>/dev/null &&
      compositors+=(mutter) ;;
  esac
done
missing=
for tool in Xwayland foot wl-copy wl-paste xwd xdotool xclip xprop jq; do
  command -v "$tool" >/dev/null || missing+=" $tool"
done
if ((${#compositors[@]} == 0)) || [ -n "$missing" ]; then
  echo "wayland-e2e: skipped: needs sway or kwin_wayland, and Xwayland, foot, wl-clipboard," \
    "xwd, xdotool, xclip, xprop, jq (scripts/setup.sh test installs them)${missing:+; missing:$missing}"
  exit 0
fi
for file in numora font.bmp numora-xwdrows; do
  if [ ! -e "$build/$file" ]; then
    echo "wayland-e2e: $build/$file is missing; build numora and numora-xwdrows first" >&2
    exit 1
  fi
done
if [ ! -e "$build/numora-wlwindow" ] && printf '%s\n' "${compositors[@]}" | grep -qv sway; then
  echo "wayland-e2e: KWin and mutter skipped: numora-wlwindow was not built (it needs" \
    "libwayland-dev and wayland-protocols)"
  compositors=("${compositors[@]/kwin/}")
  compositors=("${compositors[@]/mutter/}")
fi

trap e2e_cleanup EXIT
trap 'exit 1' INT TERM HUP
e2e_prepare || exit 1
numora=$(e2e_install "$build/numora")
e2e_install "$build/font.bmp" >/dev/null
# The screen readers' bridge, which numora loads from beside itself.
[ -e "$build/numora-atk.so" ] && e2e_install "$build/numora-atk.so" >/dev/null
wlwindow=
[ -e "$build/numora-wlwindow" ] && wlwindow=$(e2e_install "$build/numora-wlwindow")
wlpointer=
[ -e "$build/numora-wlpointer" ] && wlpointer=$(e2e_install "$build/numora-wlpointer")
keyboard=$(e2e_install "$root/tests/wayland-e2e/mutter_keyboard.py")
atspi=$(e2e_install "$root/tests/a11y-e2e/atspi_e2e.py")
kwinshot=$(e2e_install "$root/tests/wayland-e2e/kwin_screenshot.py")
kwinscale=
[ -e "$build/numora-kwinscale" ] && kwinscale=$(e2e_install "$build/numora-kwinscale")
xwdrows=$build/numora-xwdrows
pictures=$build/wayland-e2e
rm -rf "$pictures"
mkdir -p "$pictures"

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "  ok: $*"; }
fail() { failed=$((failed + 1)); echo "  FAILED: $*"; }

# numora's window on XWayland's display.
window=
find_window() {
  window=$(e2e_as_user timeout 5 xdotool search --onlyvisible --class '^numora$' 2>/dev/null | head -n 1)
  [ -n "$window" ]
}

# The rows the window shows now, decoded from an xwd dump into $shown (one line a row);
# for the native window, from a screenshot of the place it is at ($native_x, $native_y,
# logical pixels) at the output's scale ($native_scale).
native=
native_x=0
native_y=0
native_scale=1
read_rows() {
  local dump="$shots/window.xwd"
  if [ -n "$native" ]; then
    dump="$shots/native.ppm"
    native_shot "$dump" || return 1
    shown=$("$xwdrows" "$build/font.bmp" "$dump" "$native_scale") || return 1
    return 0
  fi
  e2e_as_user timeout 5 xwd -silent -id "$window" -out "$dump" 2>/dev/null || return 1
  shown=$("$xwdrows" "$build/font.bmp" "$dump") || return 1
}

# The text of row $1 in $shown, the underline mark cut off.
row_text() { sed -n "$(($1 + 1))p" <<<"$shown" | cut -f1; }

row_is() {
  read_rows && [ "$(row_text "$1")" = "$2" ]
}

# Whether rows $1 and $2 show one of the pairs that follow ("TEXT1 TEXT2").
rows_are() {
  local first=$1 second=$2 pair
  shift 2
  read_rows || return 1
  for pair in "$@"; do
    [ "$(row_text "$first") $(row_text "$second")" = "$pair" ] && return 0
  done
  return 1
}

show_rows() {
  local row
  for row in $(seq 0 9); do
    printf '      row %d: "%s"\n' "$row" "$(sed -n "$((row + 1))p" <<<"$shown" | tr '\t' ' ')"
  done
}

# Keeps a picture of the window: $1 names it.
keep_picture() {
  local dump="$shots/keep.xwd"
  e2e_as_user timeout 5 xwd -silent -id "$window" -out "$dump" 2>/dev/null &&
    cp "$dump" "$pictures/$compositor-$1.xwd"
}

# Waits up to $3 seconds (default 5) for row $1 to show $2.
expect_row() {
  local what="row $1 shows \"$2\"${4:+ ($4)}"
  if e2e_wait "${3:-5}" row_is "$1" "$2"; then
    pass "$what"
  else
    fail "$what; the window shows:"
    show_rows
  fi
}

# A Wayland program copies: wl-copy serves the text until another copy replaces it.
wl_copy() {
  e2e_spawn "$shots/wl-copy.log" timeout 120 wl-copy --foreground -- "$1"
}

# An X11 program copies: xclip serves the text in the foreground.
x_copy() {
  printf '%s' "$1" >"$shots/x-copy"
  e2e_spawn "$shots/xclip.log" timeout 120 xclip -quiet -selection clipboard \
    -i "$shots/x-copy"
}

pasted_is() {
  local got
  got=$(e2e_as_user timeout 5 "$@" 2>/dev/null) && [ "$got" = "$expected" ]
}

# Waits for a paste by the command to give the text.
expect_paste() {
  local expected=$1 got
  shift
  if e2e_wait 5 pasted_is "$@"; then
    pass "$* pastes \"$expected\""
  else
    got=$(e2e_as_user timeout 5 "$@" 2>&1)
    fail "$* pastes \"$got\", not \"$expected\""
  fi
}

# Whether the window with the X input focus is numora's. On these compositors a Wayland
# window having the focus leaves XWayland's focus on no window of ours.
numora_has_focus() {
  local focus
  focus=$(e2e_as_user timeout 5 xdotool getwindowfocus 2>/dev/null) || return 1
  [ "$focus" = "$window" ]
}

# Whether xlogo's window has the X input focus, or is the active window (a window manager
# that frames its windows may focus the frame).
xlogo_has_focus() {
  local focus active logo
  logo=$(e2e_as_user timeout 5 xdotool search --onlyvisible --class '^XLogo$' 2>/dev/null) || return 1
  focus=$(e2e_as_user timeout 5 xdotool getwindowfocus 2>/dev/null)
  active=$(e2e_as_user timeout 5 xdotool getactivewindow 2>/dev/null)
  grep -qx -e "${focus:-none}" -e "${active:-none}" <<<"$logo"
}

sway_foot_focused() {
  e2e_as_user timeout 5 swaymsg -t get_tree |
    jq -e '[.. | objects | select(.focused == true) | .app_id] == ["numora-e2e-foot"]' >/dev/null
}

wlwindow_activated() { [ "$(tail -n 1 "$shots/focus.log")" = activated ]; }

# Where numora's window is on XWayland's screen: $window_x, $window_y.
window_at() {
  local geometry
  geometry=$(e2e_as_user timeout 5 xdotool getwindowgeometry --shell "$window")
  window_x=$(sed -n 's/^X=//p' <<<"$geometry")
  window_y=$(sed -n 's/^Y=//p' <<<"$geometry")
}

window_is_at() {
  window_at
  [ "$window_x" = "$1" ] && [ "$window_y" = "$2" ]
}

# Whether numora's window is above xlogo's in the window manager's stacking order (the
# list runs from the bottom up).
above_xlogo() {
  local xlogo stack
  xlogo=$(e2e_as_user timeout 5 xdotool search --onlyvisible --class '^XLogo$' 2>/dev/null |
    head -n 1)
  stack=$(e2e_as_user timeout 5 xprop -root -notype _NET_CLIENT_LIST_STACKING |
    sed 's/^[^=]*= //; s/, /\n/g' | xargs -n 1 printf '%d\n' 2>/dev/null)
  [ -n "$xlogo" ] && [ -n "$stack" ] || return 1
  local numora_at xlogo_at
  numora_at=$(grep -nx "$window" <<<"$stack" | cut -d: -f1)
  xlogo_at=$(grep -nx "$xlogo" <<<"$stack" | cut -d: -f1)
  [ -n "$numora_at" ] && [ -n "$xlogo_at" ] && ((numora_at > xlogo_at))
}

numora_ended() { ! kill -0 "$1" 2>/dev/null; }

# Where the middle of row $1 is on XWayland's screen.
row_on_screen() {
  local geometry x y
  geometry=$(e2e_as_user timeout 5 xdotool getwindowgeometry --shell "$window")
  x=$(sed -n 's/^X=//p' <<<"$geometry")
  y=$(sed -n 's/^Y=//p' <<<"$geometry")
  row_x=$((x + 1 + 60))
  row_y=$((y + 1 + 4 + 8 * $1 + 3))
}

check_compositor() {
  compositor=$1
  echo "== $compositor"
  local started=$SECONDS
  if ! "e2e_start_$compositor"; then
    fail "$compositor did not start"
    return
  fi
  shots=$E2E_WORK/$compositor/shots
  mkdir -p "$shots"
  e2e_chown "$shots"

  # numora first, then the Wayland program, which takes the focus as a new window.
  # On sway and KWin numora would take its native window: the X11 one is asked for.
  if [ "$compositor" = mutter ]; then
    e2e_spawn "$shots/numora.log" "$numora"
  else
    e2e_spawn "$shots/numora.log" "$numora" --backend x11
  fi
  local numora_group=$e2e_pid
  if ! e2e_wait 10 find_window; then
    fail "numora showed no window; its output:"
    sed 's/^/      | /' "$shots/numora.log"
    e2e_stop_all
    return
  fi
  if [ "$compositor" = sway ]; then
    e2e_spawn "$shots/focus.log" foot --app-id numora-e2e-foot \
      sh -c "touch '$shots/foot-ready'; exec sleep 100000"
    if e2e_wait 10 test -e "$shots/foot-ready" && e2e_wait 5 sway_foot_focused; then
      pass "foot has the focus (sway's tree)"
    else
      fail "foot does not have the focus; its output:"
      sed 's/^/      | /' "$shots/focus.log"
    fi
  else
    # foot 1.13 divides by the output's width in millimetres, which KWin's virtual
    # output leaves at 0: our own window holds the focus there, and on mutter too, where
    # it also says that it has the focus.
    if [ "$compositor" = mutter ]; then
      e2e_spawn "$shots/keyboard.log" "$keyboard"
      if e2e_wait 10 grep -qs keyboard "$shots/keyboard.log"; then
        pass "mutter's seat has a keyboard (remote desktop session)"
      else
        fail "no keyboard on mutter's seat; the output:"
        sed 's/^/      | /' "$shots/keyboard.log"
      fi
    fi
    e2e_spawn "$shots/focus.log" "$wlwindow"
    if e2e_wait 10 wlwindow_activated; then
      pass "a Wayland window (numora-wlwindow) has the focus"
    else
      fail "numora-wlwindow does not have the focus; its output:"
      sed 's/^/      | /' "$shots/focus.log"
    fi
  fi
  sleep 0.5
  if numora_has_focus; then
    fail "numora has the X input focus: the copy below would not show the fault"
  else
    pass "numora does not have the focus"
  fi
  expect_row 0 "" 5 "blank at the start"

  wl_copy "6*7"
  expect_row 0 42 5 "wl-copy while a Wayland window has the focus"
  keep_picture 1-copied

  row_on_screen 0
  e2e_as_user timeout 5 xdotool mousemove "$row_x" "$row_y" click 1
  expect_paste 42 wl-paste --no-newline
  expect_paste 42 xclip -o -selection clipboard
  keep_picture 2-clicked
  # numora's own copy comes back from the compositor as a new selection; it must not
  # show again.
  sleep 1
  expect_row 1 "" 1 "the click's own copy not printed again"
  e2e_as_user timeout 5 xdotool mousemove 0 0

  wl_copy "9-1"
  expect_row 1 8 5 "the next wl-copy"
  x_copy "1+2"
  expect_row 2 3 5 "an X11 program's copy, no X11 window having the focus"

  # An X11 program's copy and a Wayland program's copy moments apart are two copies. On
  # mutter numora reads X11 alone, where copies that quick are one burst, read once.
  local next=3
  if [ "$compositor" != mutter ]; then
    x_copy "4+4"
    wl_copy "5*5"
    if e2e_wait 5 rows_are 3 4 "8 25" "25 8"; then
      pass "rows 3 and 4 show 8 and 25 (an X11 and a Wayland copy moments apart)"
    else
      fail "rows 3 and 4 do not show 8 and 25 (an X11 and a Wayland copy moments apart):"
      show_rows
    fi
    next=5
  fi

  # With an X11 window focused, XWayland passes an X11 copy on to the compositor, so that
  # numora hears of it twice, on X11 and as a Wayland selection: one row all the same.
  e2e_spawn "$shots/xlogo.log" xlogo
  # mutter keeps the focus where it is for a window that was not asked for by a user's
  # act; an activation request from a pager moves it.
  if ! e2e_wait 3 xlogo_has_focus; then
    e2e_as_user timeout 5 xdotool search --onlyvisible --class '^XLogo$' windowactivate \
      >/dev/null 2>&1
  fi
  if e2e_wait 5 xlogo_has_focus; then
    pass "an X11 window (xlogo) has the focus"
  else
    fail "xlogo did not get the focus"
  fi
  x_copy "2*5"
  expected="2*5"
  if e2e_wait 5 pasted_is wl-paste --no-newline; then
    pass "the compositor passed the X11 copy on to Wayland"
  else
    fail "the compositor did not pass the X11 copy on: wl-paste gives" \
      "\"$(e2e_as_user timeout 5 wl-paste --no-newline 2>&1)\""
  fi
  expect_row "$next" 10 5 "an X11 copy while an X11 window has the focus"
  sleep 1
  expect_row $((next + 1)) "" 1 "that copy printed once"
  keep_picture 3-last

  if kill -0 "$numora_group" 2>/dev/null; then
    pass "numora still runs"
  else
    fail "numora ended; its output:"
    sed 's/^/      | /' "$shots/numora.log"
  fi

  # Always on top: on KWin and mutter numora stays above xlogo, focused after it, in the
  # window manager's stacking order; sway has no such state, and floats the window above
  # the tiled ones.
  if [ "$compositor" = sway ]; then
    if e2e_as_user timeout 5 swaymsg -t get_tree |
      jq -e '.. | objects | select(.name? == "numora") | select(.type == "floating_con")' \
        >/dev/null; then
      pass "numora's window floats above the tiled windows"
    else
      fail "numora's window does not float on sway"
    fi
  elif above_xlogo; then
    pass "the window stays above xlogo, which has the focus"
  else
    fail "the window is not kept on top: $(e2e_as_user timeout 5 xprop -root _NET_CLIENT_LIST_STACKING)"
  fi

  # A drag from the window's top margin moves it by the pointer's travel. sway does not
  # let an X11 program place its own floating window: numora hands the drag over to it
  # once its first move goes unanswered, and sway moves the window with its own pointer,
  # which XWayland's emulated one (xdotool) does not drive; a virtual pointer of sway's
  # seat does. The window then follows the pointer from where it was at the hand-over.
  # Then a click of that pointer on row 0 copies it.
  if [ "$compositor" = sway ]; then
    if [ -z "$wlpointer" ]; then
      fail "numora-wlpointer was not built: the drag on sway is not checked"
    else
      window_at
      local x0=$window_x y0=$window_y
      e2e_as_user timeout 10 "$wlpointer" 1024 768 move $((x0 + 60)) $((y0 + 2)) press 1 \
        move $((x0 + 65)) $((y0 + 5)) wait 700 move $((x0 + 85)) $((y0 + 17)) wait 100 \
        move $((x0 + 105)) $((y0 + 29)) wait 100 release 1 >"$shots/wlpointer.log" 2>&1
      if e2e_wait 5 window_is_at $((x0 + 40)) $((y0 + 24)); then
        pass "a drag moves the window (handed over to sway)"
      else
        fail "the drag left the window at ($window_x, $window_y), not at" \
          "($((x0 + 40)), $((y0 + 24))); numora-wlpointer said: $(cat "$shots/wlpointer.log")"
      fi
      # A click of sway's own pointer gives numora the focus, so that XWayland's bridge
      # passes numora's X11 copy on to Wayland programs.
      row_on_screen 0
      e2e_as_user timeout 10 "$wlpointer" 1024 768 move "$row_x" "$row_y" press 1 release 1 \
        >>"$shots/wlpointer.log" 2>&1
      expect_paste 42 wl-paste --no-newline
      expect_paste 42 xclip -o -selection clipboard
    fi
  else
    window_at
    local x0=$window_x y0=$window_y
    e2e_as_user timeout 5 xdotool mousemove $((x0 + 60)) $((y0 + 2)) mousedown 1 \
      mousemove $((x0 + 65)) $((y0 + 5)) mousemove $((x0 + 100)) $((y0 + 27))
    if e2e_wait 5 window_is_at $((x0 + 40)) $((y0 + 25)); then
      pass "a drag moves the window by the pointer's travel"
    else
      fail "the drag left the window at ($window_x, $window_y), not at ($((x0 + 40)), $((y0 + 25)))"
    fi
    e2e_as_user timeout 5 xdotool mouseup 1
  fi

  # A right click ends numora.
  window_at
  e2e_as_user timeout 5 xdotool mousemove $((window_x + 60)) $((window_y + 40)) click 3
  if e2e_wait 5 numora_ended "$numora_group"; then
    pass "a right click ends numora"
  else
    fail "numora still runs after a right click"
  fi
  cp "$shots/numora.log" "$pictures/$compositor-numora.log" 2>/dev/null
  [ "$compositor" != mutter ] && check_native
  e2e_stop_all
  echo "   ($compositor: $((SECONDS - started)) s)"
}

. "$root/tests/wayland-e2e/native.sh"

for compositor in "${compositors[@]}"; do
  [ -n "$compositor" ] && check_compositor "$compositor"
done
echo "wayland-e2e: $passed passed, $failed failed"
((failed == 0))
