# shellcheck shell=bash
# numora's native Wayland window (a layer surface) on the compositor that run.sh has
# started (sway or KWin), after its X11 checks: sourced by run.sh, whose helpers it uses.
#
# With a session bus, screen readers read the native window's frame and rows and hear its
# results through AT-SPI (tests/a11y-e2e/atspi_e2e.py, numora's own start). Then numora
# starts with no DISPLAY while a Wayland window has the focus (foot on sway,
# numora-wlwindow on KWin), and then:
#   - it shows at the output's top right, 16 pixels in, and that window keeps the focus;
#   - wl-copy copies "6*7": row 0 shows 42 (read from a screenshot: grim on sway, KWin's
#     ScreenShot2 on KWin);
#   - a click on that row copies it: wl-paste gives 42, and the copy is not printed again;
#   - a drag moves the window by the pointer's travel, and copies nothing; a drag past the
#     output's edge leaves it at the edge;
#   - the output's scale becomes 2: the window follows, twice the size and sharp;
#   - at that scale, a click on row 1 copies it, and a right click ends numora with
#     status 0;
#   - on sway, with an unusable font, the error box shows as a layer surface, and a click
#     on OK, or Return, ends numora with status 1.
# The pointer is numora-wlpointer's (sway's virtual pointer, KWin's fake input).

# Runs numora ($native_program, else the one under test) as the test user with no
# DISPLAY; its exit status goes to $shots/native-status.
native_program=
native_spawn() {
  local display=$E2E_DISPLAY
  E2E_DISPLAY=
  rm -f "$shots/native-status"
  e2e_spawn "$shots/native.log" \
    sh -c "'${native_program:-$numora}' \"\$@\"; echo \$? >'$shots/native-status'" numora "$@"
  E2E_DISPLAY=$display
}

native_ended_with() { [ "$(cat "$shots/native-status" 2>/dev/null)" = "$1" ]; }

# The pointer, on an output of $1 x $2 logical pixels, then its steps.
native_pointer() {
  e2e_as_user timeout 10 "$wlpointer" "$@" >>"$shots/wlpointer.log" 2>&1
}

# Whether the window shows row 0 as $1 at ($2, $3).
native_at() {
  native_x=$2 native_y=$3
  row_is 0 "$1"
}

# A screenshot of the window's place (read_rows), at the output's resolution, into $1.
native_shot() {
  if [ "$compositor" = kwin ]; then
    e2e_as_user timeout 5 /usr/bin/python3 "$kwinshot" "$native_x" "$native_y" 130 90 "$1" \
      2>/dev/null
  else
    e2e_as_user timeout 5 grim -g "$native_x,$native_y 130x90" -t ppm "$1" 2>/dev/null
  fi
}

# Every output at scale $1.
native_scale() {
  native_scale=$1
  if [ "$compositor" = kwin ]; then
    e2e_as_user timeout 5 "$kwinscale" "$1" >>"$shots/kwinscale.log" 2>&1
  else
    e2e_as_user timeout 5 swaymsg output '*' scale "$1" >/dev/null
  fi
}

# A D-Bus session bus for the native checks, where the AT-SPI bus starts on demand: KWin's
# own, or on sway a bus of the test user at the runtime folder's "bus", where libdbus and
# GLib look for it; E2E_BUS names it to the programs started after.
native_session_bus() {
  [ -n "$E2E_BUS" ] && return 0
  e2e_spawn "$shots/dbus.log" dbus-daemon --session --nofork \
    --address="unix:path=$E2E_RUNTIME/bus"
  e2e_wait 5 test -S "$E2E_RUNTIME/bus" && E2E_BUS="unix:path=$E2E_RUNTIME/bus"
}

# A Wayland window takes the focus, for numora to leave it there; native_focused says
# whether it still has it.
native_focus_window() {
  if [ "$compositor" = kwin ]; then
    e2e_spawn "$shots/native-focus.log" "$wlwindow"
    e2e_wait 10 native_focused
  else
    e2e_as_user timeout 5 swaymsg '[app_id=numora-e2e-foot] focus' >/dev/null 2>&1
    e2e_wait 5 native_focused
  fi
}

native_focused() {
  if [ "$compositor" = kwin ]; then
    [ "$(tail -n 1 "$shots/native-focus.log" 2>/dev/null)" = activated ]
  else
    sway_foot_focused
  fi
}

# Where the error box is on the output, from a screenshot: its caption band (the one
# navy area there) into box_x and box_width, and its bottom edge's row into
# box_bottom (logical pixels, scale 1).
native_box_shows() {
  local found
  e2e_as_user timeout 5 grim -t ppm "$shots/screen.ppm" 2>/dev/null || return 1
  found=$(/usr/bin/python3 - "$shots/screen.ppm" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
fields = data.split(maxsplit=4)
width, height = int(fields[1]), int(fields[2])
pixels = fields[4]
navy = bytes((0, 0, 0x80))
at = [i // 3 for i in range(0, 3 * width * height, 3) if pixels[i:i + 3] == navy]
if at:
    xs, ys = [i % width for i in at], [i // width for i in at]
    # The grey edge around the box, down its left side from the band, to its bottom.
    left, bottom = min(xs) - 1, min(ys)
    while bottom + 1 < height and pixels[3 * ((bottom + 1) * width + left):][:3] == b"\x7a" * 3:
        bottom += 1
    print(min(xs), min(ys), max(xs) - min(xs) + 1, bottom)
PY
  ) || return 1
  [ -n "$found" ] || return 1
  read -r box_x _ box_width box_bottom <<<"$found"
}

# An unusable font: numora shows the error box as a layer surface, with no DISPLAY, and
# ends with status 1 once it is answered, by a click on OK or by Return (wtype, a virtual
# keyboard of sway's seat, the box taking the keyboard). Not on KWin, which has no
# virtual keyboard for wtype.
check_native_error_box() {
  local dir="$E2E_WORK/badfont" answer
  if ! command -v wtype >/dev/null; then
    fail "the error box's check needs wtype (scripts/setup.sh test)"
    return
  fi
  native_scale 1
  mkdir -p "$dir"
  cp "$numora" "$dir/numora"
  echo "no bitmap" >"$dir/font.bmp"
  chmod -R a+rX "$dir"
  native_program=$dir/numora
  for answer in click Return; do
    native_spawn
    if ! e2e_wait 5 native_box_shows; then
      fail "an unusable font shows no error box; numora said:"
      sed 's/^/      | /' "$shots/native.log"
      break
    fi
    cp "$shots/screen.ppm" "$pictures/$compositor-native-error-box.ppm"
    if [ "$answer" = click ]; then
      # OK: centred, its middle 12 + 11 pixels above the box's bottom edge.
      native_pointer 1024 768 move $((box_x + box_width / 2)) $((box_bottom - 23)) press 1 \
        release 1
    else
      e2e_as_user timeout 5 wtype -s 300 -k Return >>"$shots/wtype.log" 2>&1
    fi
    if e2e_wait 5 native_ended_with 1; then
      pass "the error box of an unusable font, a layer surface: $answer answers it, status 1"
    else
      fail "the error box did not end numora with 1 on $answer (status:" \
        "$(cat "$shots/native-status" 2>&1)); numora said: $(head -c 300 "$shots/native.log")"
    fi
  done
  native_program=
}

check_native() {
  echo "== $compositor, the native window"
  local started=$SECONDS
  local tools=$wlpointer
  [ "$compositor" = kwin ] && tools=${kwinscale:+$wlpointer}
  if [ -z "$tools" ] || { [ "$compositor" = sway ] && ! command -v grim >/dev/null; }; then
    fail "the native window needs numora-wlpointer and grim, and on KWin numora-kwinscale" \
      "(scripts/setup.sh test: grim, plasma-wayland-protocols)"
    return
  fi
  # Screen readers find the native window as they find the X11 one (the checks of
  # tests/a11y-e2e); the checks after it run with the ATK bridge loaded too.
  if native_session_bus; then
    if E2E_DISPLAY= e2e_as_user timeout -k 5 30 /usr/bin/python3 "$atspi" wayland "$numora" \
      "$wlpointer" 1024 768 >"$shots/atspi.log" 2>&1; then
      pass "AT-SPI: the frame, its ten rows, each result and the copied row heard"
    else
      fail "AT-SPI with the native window:"
      sed 's/^/      | /' "$shots/atspi.log"
    fi
  else
    fail "no session bus (dbus-daemon) for the AT-SPI check"
  fi
  native=1
  native_focus_window || fail "no Wayland window has the focus before numora starts"
  native_spawn
  native_x=$((1024 - 16 - 130)) native_y=16 native_scale=1
  if e2e_wait 10 row_is 0 ""; then
    pass "the native window shows at the top right, 16 pixels in"
  else
    fail "no native window at ($native_x, $native_y); numora said:"
    sed 's/^/      | /' "$shots/native.log"
    native=
    return
  fi
  sleep 0.3
  if native_focused; then
    pass "the Wayland window keeps the focus"
  else
    fail "the Wayland window lost the focus to the native window"
  fi

  wl_copy "6*7"
  expect_row 0 42 5 "wl-copy while another window has the focus"
  cp "$shots/native.ppm" "$pictures/$compositor-native-1-copied.ppm"

  native_pointer 1024 768 move $((native_x + 35)) $((native_y + 8)) press 1 release 1
  expect_paste 42 wl-paste --no-newline
  sleep 1
  expect_row 1 "" 1 "the click's own copy not printed again"
  wl_copy "9-1"
  expect_row 1 8 5 "the next wl-copy"

  # A drag from the top margin, 40 pixels left and 25 down.
  local x0=$native_x y0=$native_y
  native_pointer 1024 768 move $((x0 + 60)) $((y0 + 2)) press 1 move $((x0 + 55)) $((y0 + 5)) \
    move $((x0 + 40)) $((y0 + 15)) move $((x0 + 20)) $((y0 + 27)) release 1
  if e2e_wait 5 native_at 42 $((x0 - 40)) $((y0 + 25)); then
    pass "a drag moves the window by the pointer's travel"
  else
    fail "the window is not at ($((x0 - 40)), $((y0 + 25))) after the drag; it shows:"
    show_rows
  fi
  expected="9-1"
  if pasted_is wl-paste --no-newline; then
    pass "the drag copied nothing"
  else
    fail "the drag copied: wl-paste gives \"$(e2e_as_user timeout 5 wl-paste --no-newline 2>&1)\""
  fi
  # 300 pixels to the right, past the output's edge: it stops there.
  x0=$native_x y0=$native_y
  native_pointer 1024 768 move $((x0 + 60)) $((y0 + 2)) press 1 move $((x0 + 70)) $((y0 + 2)) \
    move $((x0 + 200)) $((y0 + 2)) move $((x0 + 360)) $((y0 + 2)) release 1
  if e2e_wait 5 native_at 42 $((1024 - 130)) "$y0"; then
    pass "a drag past the edge leaves the window on the output"
  else
    fail "the window is not at ($((1024 - 130)), $y0) after a drag past the edge; it shows:"
    show_rows
  fi

  # Output scale 2: the output is 512 x 384 logical pixels, and the window, still at its
  # right edge, 130 x 90 of them, drawn twice as large.
  native_scale 2
  if e2e_wait 5 native_at 42 $((512 - 130)) "$y0" && row_is 1 8; then
    pass "at output scale 2 the window follows, doubled and sharp"
    cp "$shots/native.ppm" "$pictures/$compositor-native-2-scale2.ppm"
  else
    fail "at output scale 2 the window is not doubled and sharp at ($((512 - 130)), $y0):" \
      "$("$xwdrows" "$build/font.bmp" "$shots/native.ppm" 2 2>&1 | tail -n 1)"
  fi

  # Still at scale 2, a click on row 1 copies it, and a right click ends numora.
  native_pointer 512 384 move $((native_x + 35)) $((native_y + 8 + 8 + 3)) press 1 release 1
  expect_paste 8 wl-paste --no-newline
  native_pointer 512 384 move $((native_x + 60)) $((native_y + 40)) press 3 release 3
  if e2e_wait 5 native_ended_with 0; then
    pass "a right click at output scale 2 ends numora with status 0"
  else
    fail "numora did not end with 0 after a right click (status: $(cat "$shots/native-status" 2>&1))"
  fi
  cp "$shots/native.log" "$pictures/$compositor-native-numora.log" 2>/dev/null
  native=
  [ "$compositor" = sway ] && check_native_error_box
  echo "   ($compositor, native: $((SECONDS - started)) s)"
}
