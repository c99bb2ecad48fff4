#!/usr/bin/env bash
# The real program under a window manager (openbox on Xvfb), where focus goes where the manager
# gives it, driven by xdotool as a person would: the box of a failed encoder start takes the
# keyboard and Return closes only the box, after a batch and during one (which goes on), and
# Escape while idle closes the window.
set -euo pipefail
bin=$1

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/program_sandbox.sh"
# Each file waits a moment, then its encoder fails to start: the program's PATH has no ffmpeg.
program_sandbox "$bin" <<'INI'
[Item0]
Title=Check>>No encoder
Command0=/bin/sleep 2
Command1=ffmpeg -nostdin -i "<%InputFile%>" "<%OutputFile%>.mkv"
INI
mkdir -p "$tmp/bin"
for f in a b c; do echo clip >"$tmp/$f.avi"; done

xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash -c '
  set -u
  source "$PROGRAM_SANDBOX"
  t=$TMPDIR_TEST
  box="確認"
  fail() {
    echo "window_manager: $*" >&2
    echo "windows:" >&2; xdotool search --onlyvisible --name . getwindowname %@ >&2 2>/dev/null
    echo "active: $(xdotool getactivewindow getwindowname 2>/dev/null)" >&2
    kill "$app" "$wm" 2>/dev/null; exit 1
  }
  active_is() { [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "$1" ]; }
  active_ends() { case "$(xdotool getactivewindow getwindowname 2>/dev/null)" in *"$1") return 0;; esac; return 1; }
  box_open() { xdotool search --onlyvisible --name "^$box\$"; }
  no_box() { ! box_open; }
  title() { xdotool search --onlyvisible --name "リールモーフ|実行" getwindowname 2>/dev/null | head -1; }

  openbox --sm-disable >/dev/null 2>&1 & wm=$!
  until_true 300 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q \"window id\"" \
    || fail "the window manager did not start"

  PATH=$t/bin "$t/app/reelmorph" "$t/a.avi" >"$t/app.log" 2>&1 & app=$!

  # After the batch: its one file failed to start its encoder.
  until_true 300 active_is "$box" || fail "the box did not take the keyboard after the batch"
  xdotool key Return
  until_true 100 no_box || fail "Return did not close the box after the batch"
  until_true 100 active_ends "リールモーフ v1.4" || fail "the window did not get the keyboard back"
  kill -0 "$app" 2>/dev/null || fail "Return closed the program"

  # During a batch: two files handed over by a second start; the box comes with the first.
  PATH=$t/bin "$t/app/reelmorph" "$t/b.avi" "$t/c.avi" || fail "the second start failed"
  until_true 300 active_is "$box" || fail "the box did not take the keyboard during the batch"
  xdotool key Return
  until_true 100 no_box || fail "Return did not close the box during the batch"
  case "$(title)" in *完了*) fail "the batch did not go on after Return: $(title)";; esac
  kill -0 "$app" 2>/dev/null || fail "Return closed the program during the batch"
  until_true 300 sh -c "xdotool search --onlyvisible --name \"完了! \\(2件失敗\\)\"" \
    || fail "the batch did not end as it should: $(title)"

  # Idle: Escape closes the window, as a dialog'"'"'s Escape does.
  until_true 100 active_ends "リールモーフ v1.4" || fail "the window is not active after the batch"
  xdotool key Escape
  until_true 100 sh -c "! kill -0 $app" || fail "Escape did not close the idle window"
  wait "$app"; rc=$?
  [ "$rc" = 0 ] || fail "the program ended with $rc"
  kill "$wm" 2>/dev/null
  exit 0
'
