#!/usr/bin/env bash
# Opens the real window on a private X server and checks, from a screenshot,
# that it shows the page: the window exists with its title and the picture is
# not blank. Usage: window_smoke.sh PATH/TO/corvelo
set -euo pipefail
program=$1
work=$(mktemp -d)
cleanup() {
  [[ -n ${app_pid:-} ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n ${x_pid:-} ]] && kill "$x_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the given descriptor.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
x_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

HOME="$work" XDG_RUNTIME_DIR="$work" "$program" >"$work/app.log" 2>&1 &
app_pid=$!

# Wait for the window, then for the page to paint (bounded: 90 s in all).
shot="${SMOKE_SCREENSHOT:-$work/window.png}"
colours=0
for _ in $(seq 180); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "FAIL: the program ended early"; cat "$work/app.log"; exit 1
  fi
  if xwininfo -root -tree 2>/dev/null | grep -q '"Corvelo"'; then
    xwd -root -silent | convert xwd:- "$shot"
    colours=$(convert "$shot" -format '%k' info:)
    # A painted page has text and a footer: many distinct colours.
    if (( colours > 64 )); then break; fi
  fi
  sleep 0.5
done
if ! xwininfo -root -tree | grep -q '"Corvelo"'; then
  echo "FAIL: no window titled Corvelo appeared"; cat "$work/app.log"; exit 1
fi
if (( colours <= 64 )); then
  echo "FAIL: the window stayed blank ($colours colours)"; cat "$work/app.log"; exit 1
fi
size=$(xwininfo -name Corvelo | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
if [[ $size != 1180x900 ]]; then
  echo "FAIL: the window opened at $size, not 1180x900"; exit 1
fi
echo "window shows the page ($colours colours)"
