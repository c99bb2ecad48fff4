#!/usr/bin/env bash
# The window natively on Wayland: a headless weston as the compositor, Qt's wayland platform,
# no X server at all. The window shows, the files on its command line convert, and a second
# start with files while that batch runs hands them to the running window (and ends, with no
# window of its own), where they wait, shown as 「待機中 N件」, and start as the next batch.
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
pids=()
cleanup() {
  # The program first, then the compositor it shows on.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
make_clip long.mp4 4
make_clip "b clip.mp4" 1
make_clip c.mp4 1
# No X server: the window goes to the compositor (its runtime folder is private, as Wayland
# clients require).
unset DISPLAY QT_QPA_PLATFORM

log=$tmp/probe.txt
fail() {
  echo "window_wayland: $*" >&2
  echo "--- probe:" >&2; cat "$log" >&2 2>/dev/null || true
  echo "--- weston:" >&2; tail -20 "$tmp/weston.log" >&2 || true
  echo "--- program:" >&2; tail -20 "$tmp/app.log" >&2 || true
  exit 1
}
wait_for() { # what to grep in the log, tenths of a second
  for _ in $(seq "$2"); do grep -qF -- "$1" "$log" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

weston --backend=headless-backend.so --socket=wayland-reelmorph --idle-time=0 --no-config \
  --width=1024 --height=768 >"$tmp/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do [ -S "$XDG_RUNTIME_DIR/wayland-reelmorph" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/wayland-reelmorph" ] || fail "weston did not open its socket"
export WAYLAND_DISPLAY=wayland-reelmorph QT_QPA_PLATFORM=wayland

# The program runs from the clips folder (relative names there), with the probe; env execs
# it, so $! is the program itself.
cd "$tmp/clips"
env LD_PRELOAD="$probe" REELMORPH_PROBE_OUT="$log" "$tmp/app/reelmorph" long.mp4 \
  >"$tmp/app.log" 2>&1 &
pids+=($!)
wait_for "platform: " 300 || fail "the program did not start"
grep -qx "platform: wayland" "$log" || fail "Qt did not run on its wayland platform"
wait_for "shown" 300 || fail "the compositor never showed the window"
wait_for "counter: 1 / 1" 300 || fail "the file on the command line did not start"

# A second start with files while the first batch runs: handed over, and it ends alone.
second=$tmp/second.txt
timeout 30 env LD_PRELOAD="$probe" REELMORPH_PROBE_OUT="$second" "$tmp/app/reelmorph" \
  "b clip.mp4" "$tmp/clips/c.mp4" >"$tmp/second.log" 2>&1 ||
  fail "the second start did not end by itself (status $?)"
! grep -qE "^(shown|title: |box: )" "$second" || fail "the second start showed something: $(cat "$second")"
wait_for "waiting: 待機中 2件" 100 || fail "the window does not show the two waiting files"

wait_for "counter: 2 / 2" 300 || fail "the handed files did not start as the next batch"
for _ in $(seq 300); do [ "$(grep -c "^title: 完了!" "$log")" -ge 2 ] && break; sleep 0.1; done
[ "$(grep -c "^title: 完了!" "$log")" -eq 2 ] || fail "the second batch did not end"
for f in long "b clip" c; do
  [ -n "$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$tmp/clips/Converted/$f.mkv")" ] \
    || fail "$f was not converted"
done
[ "$(ls "$tmp/clips/Converted" | wc -l)" -eq 3 ] || fail "not three outputs"
echo "window_wayland: shown, converted and handed over on Wayland"
