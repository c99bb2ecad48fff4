#!/usr/bin/env bash
# Files on the window's command line, on a real X server (Xvfb, xcb): `reelmorph FILE...`
# names what does not exist in one box and converts the rest as a drop would; a second start
# with files while that batch runs hands them to the running window (and ends, with no window
# of its own), where they wait, shown as 「待機中 N件」, and start as the next batch.
set -euo pipefail
bin=$1
probe=$2

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/program_sandbox.sh"
# -re reads the source in real time: the first file keeps the window busy for a few seconds.
program_sandbox "$bin" <<'INI'
[Item0]
Title=Check>>MKV copy
Command0=ffmpeg -nostdin -hide_banner -n -re -i "<%InputFile%>" -c copy "<%OutputFile%>.mkv"
INI
make_clip long.mp4 4
make_clip "b clip.mp4" 1
make_clip c.mp4 1

export LD_PRELOAD_PROBE="$probe"
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash -c '
  set -u
  t=$TMPDIR_TEST
  log=$t/probe.txt
  fail() { echo "window_files: $*" >&2; echo "--- probe:" >&2; cat "$log" >&2; kill "$app" 2>/dev/null; exit 1; }
  wait_for() { # what to grep in the log, tenths of a second
    for _ in $(seq "$2"); do grep -qF -- "$1" "$log" 2>/dev/null && return 0; sleep 0.1; done
    return 1
  }
  start() { # the program with the probe, from the clips folder
    (cd "$t/clips" && LD_PRELOAD=$LD_PRELOAD_PROBE REELMORPH_PROBE_OUT=$log "$t/app/reelmorph" "$@")
  }

  start long.mp4 "no such.mp4" https://example.org/x.mp4 & app=$!
  wait_for "box: " 100 || fail "no box for the arguments that are not files"
  [ "$(grep -c "^box: " "$log")" -eq 1 ] || fail "not one box"
  grep -qF "box: 次のファイルが見つからないため、変換しません：|$t/clips/no such.mp4|https://example.org/x.mp4" "$log" \
    || fail "the box does not name both"
  wait_for "counter: 1 / 1" 100 || fail "the first batch did not start"

  # A second start with files while the first batch runs: handed over, and it ends alone.
  timeout 20 bash -c "cd \"$t/clips\" && LD_PRELOAD=$LD_PRELOAD_PROBE REELMORPH_PROBE_OUT=$t/second.txt \"$t/app/reelmorph\" \"b clip.mp4\" \"$t/clips/c.mp4\"" \
    || fail "the second start did not end by itself (status $?)"
  [ ! -s "$t/second.txt" ] || fail "the second start showed something: $(cat "$t/second.txt")"
  wait_for "waiting: 待機中 2件" 30 || fail "the window does not show the two waiting files"

  wait_for "counter: 2 / 2" 200 || fail "the handed files did not start as the next batch"
  for _ in $(seq 200); do [ "$(grep -c "^title: 完了!" "$log")" -ge 2 ] && break; sleep 0.1; done
  [ "$(grep -c "^title: 完了!" "$log")" -eq 2 ] || fail "the second batch did not end"
  grep -qx "waiting: " "$log" || fail "the waiting count stayed"
  for f in long "b clip" c; do
    [ -n "$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$t/clips/Converted/$f.mkv")" ] \
      || fail "$f was not converted"
  done
  [ "$(ls "$t/clips/Converted" | wc -l)" -eq 3 ] || fail "not three outputs"
  kill "$app"
'
