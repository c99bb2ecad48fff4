#!/usr/bin/env bash
# The window through a screen reader's eyes: the program on a real X server (Xvfb, xcb) with
# accessibility on and a private session bus, converting one file whose second step fails;
# atspi_tree.py reads the AT-SPI tree while it runs and after, and Return on the failure link
# (focused through AT-SPI) must open the details view.
set -euo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../support/program_sandbox.sh"
# Two plain steps: the first runs long enough for its title to be read after the reader has
# found the window, the second fails.
program_sandbox "$bin" <<'INI'
[Item0]
Title=Check>>Two steps
Command0=sleep 5
Command1=false
INI
echo clip >"$tmp/clip.mp4"

export ATSPI_SCRIPT="$here/atspi_tree.py" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# pyatspi is Debian's, for Debian's own python.
python=/usr/bin/python3
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" dbus-run-session -- bash -c '
  set -u
  t=$TMPDIR_TEST
  "$t/app/reelmorph" "$t/clip.mp4" >"$t/app.log" 2>&1 & app=$!
  '"$python"' "$ATSPI_SCRIPT" >"$t/reader.log" & reader=$!
  pressed=0
  while kill -0 "$reader" 2>/dev/null; do
    if [ "$pressed" = 0 ] && grep -q "^focus on the link" "$t/reader.log"; then
      xdotool key Return
      pressed=1
    fi
    sleep 0.1
  done
  wait "$reader"; rc=$?
  cat "$t/reader.log"
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  exit $rc
' 2>&1 | grep -v "Failed to set fd limit"
exit "${PIPESTATUS[0]}"
