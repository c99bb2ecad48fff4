#!/usr/bin/env bash
# A window's batch killed by SIGKILL half-way, on a real X server (Xvfb, xcb): the next start
# removes the half-written output, writes the killed batch's record, and asks once whether to
# convert the rest; Return (はい, the default) converts the cut and the untouched file whole.
set -euo pipefail
bin=$1

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/program_sandbox.sh"
# -re reads the source in real time: the first file is still being written when it is killed.
program_sandbox "$bin" <<'INI'
[Item0]
Title=Check>>MKV copy
Command0=ffmpeg -nostdin -hide_banner -n -re -i "<%InputFile%>" -c copy "<%OutputFile%>.mkv"
INI
make_clip long.mp4 8
make_clip short.mp4 1

xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash -c '
  set -u
  source "$PROGRAM_SANDBOX"
  t=$TMPDIR_TEST
  out=$t/clips/Converted
  log=$XDG_STATE_HOME/Reelmorph/reelmorph.log
  fail() { echo "window_recovery: $*" >&2; [ -f "$log" ] && cat "$log" >&2; kill -9 "$app" 2>/dev/null; exit 1; }
  duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }

  "$t/app/reelmorph" "$t/clips/long.mp4" "$t/clips/short.mp4" >"$t/app1.log" 2>&1 & app=$!
  until_true 300 test -e "$out/long.mkv" || fail "the first batch never made its output"
  sleep 1
  kill -9 "$app"; wait "$app" 2>/dev/null || true
  sleep 0.5
  [ -f "$out/long.mkv" ] || fail "nothing half-written was left: the test proves nothing"
  [ ! -e "$out/short.mkv" ] || { ls -la --time-style=full-iso "$out" >&2; cat "$t/app1.log" >&2; fail "the second file was converted before the kill"; }

  "$t/app/reelmorph" >"$t/app2.log" 2>&1 & app=$!
  until_true 300 xdotool search --onlyvisible --name "^reelmorph\$" || fail "no question at the next start"
  [ ! -e "$out/long.mkv" ] || fail "the half-written output is still there under the question"
  grep -qF "[中断] $t/clips/long.mp4" "$log" || fail "the killed batch has no record"
  grep -qF "[未実行] $t/clips/short.mp4" "$log" || fail "the untouched file is not in the record"
  xdotool search --onlyvisible --name "^reelmorph\$" windowactivate --sync 2>/dev/null || true
  xdotool key Return
  until_true 300 xdotool search --onlyvisible --name "^完了! - リールモーフ v1.4\$" \
    || fail "the recovered batch did not end well: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr "\n" "|")"
  for f in long short; do
    [ -s "$out/$f.mkv" ] || fail "$f.mkv was not converted again"
    src=$(duration "$t/clips/$f.mp4"); got=$(duration "$out/$f.mkv")
    awk -v a="$src" -v b="$got" "BEGIN { exit !(b > a - 0.3 && b < a + 0.3) }" \
      || fail "$f.mkv lasts $got s against the source'"'"'s $src s"
  done
  [ -z "$(ls -A "$XDG_STATE_HOME/Reelmorph" | grep journal)" ] || fail "a journal was left"
  kill "$app"; wait "$app" 2>/dev/null
  exit 0
'
