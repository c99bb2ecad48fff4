#!/usr/bin/env bash
# The README's GNU parallel commands, run exactly as written with this machine (":") as the
# only login: every file converted once into Converted, a file whose output exists fails
# without touching it and counts in parallel's exit status and job log, and --retry-failed
# converts just that file once the cause is gone. No display: the headless batch needs none.
set -euo pipefail
build=$1
readme=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
source "$(dirname "$0")/../support/private_home.sh"
use_private_home "$tmp/home"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$tmp/bin"
cp "$build/src/reelmorph" "$build/src/Transcoding.ini" "$tmp/bin/"
export PATH="$tmp/bin:$PATH"

fail() { echo "FAIL: $*" >&2; exit 1; }

# The sh blocks of the README's section, in order, one file each.
awk -v dir="$tmp" '
  /^## / { inside = ($0 == "## The road past one machine") }
  inside && /^```sh$/ { n++; out = dir "/block" n ".sh"; next }
  out && /^```$/ { close(out); out = ""; next }
  out { print > out }
' "$readme"
[ -s "$tmp/block1.sh" ] && [ -s "$tmp/block2.sh" ] || fail "the README's parallel commands are missing"

clip() { # a one-second clip with picture and sound
  ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=160x120:rate=10:duration=1 \
    -f lavfi -i sine=duration=1 -c:v libx264 -preset ultrafast -c:a aac -shortest "$1"
}
video_seconds() { # the duration of a file's first video stream, or nothing
  ffprobe -v error -select_streams v:0 -show_entries format=duration -of csv=p=0 "$1" 2>/dev/null
}
exit_values() { # the Exitval column of a job log, sorted
  awk -F'\t' 'NR > 1 { print $7 }' "$1" | sort | tr '\n' ' '
}

# Every file converted, names with a space and a quote included.
media="$tmp/media"
mkdir -p "$media"
names=("a.mkv" "b c.mkv" "it's.mkv")
for name in "${names[@]}"; do clip "$media/$name"; done
printf '2/:\n' > "$media/machines.txt"
(cd "$media" && bash "$tmp/block1.sh" > "$tmp/out1.txt" 2>&1) || fail "exit $? $(cat "$tmp/out1.txt")"
for name in "${names[@]}"; do
  out="$media/Converted/${name%.mkv}.mp4"
  [ -n "$(video_seconds "$out")" ] || fail "no video in $out"
done
[ "$(find "$media/Converted" -type f | wc -l)" -eq 3 ] || fail "not three outputs"
[ "$(exit_values "$media/convert.joblog")" = "0 0 0 " ] || fail "job log: $(cat "$media/convert.joblog")"

# A file whose output exists fails alone and keeps that output; --retry-failed redoes only it.
media="$tmp/media2"
mkdir -p "$media/Converted"
clip "$media/x.mkv"
clip "$media/y.mkv"
echo keep > "$media/Converted/x.mp4"
printf '2/:\n' > "$media/machines.txt"
set +e
(cd "$media" && bash "$tmp/block1.sh" > "$tmp/out2.txt" 2>&1)
status=$?
set -e
[ "$status" -eq 1 ] || fail "one failed file: exit $status, not 1: $(cat "$tmp/out2.txt")"
[ "$(cat "$media/Converted/x.mp4")" = keep ] || fail "an existing output was changed"
[ -n "$(video_seconds "$media/Converted/y.mp4")" ] || fail "y was not converted"
[ "$(exit_values "$media/convert.joblog")" = "0 1 " ] || fail "job log: $(cat "$media/convert.joblog")"
grep -q 'FAILED.*x.mkv' "$tmp/out2.txt" || fail "no failure line: $(cat "$tmp/out2.txt")"

rm "$media/Converted/x.mp4"
touch -d '2001-01-01' "$media/Converted/y.mp4"
(cd "$media" && bash "$tmp/block2.sh" > "$tmp/out3.txt" 2>&1) || fail "retry: exit $? $(cat "$tmp/out3.txt")"
[ -n "$(video_seconds "$media/Converted/x.mp4")" ] || fail "x was not converted on retry"
[ "$(stat -c %Y "$media/Converted/y.mp4")" -lt 1000000000 ] || fail "the retry ran y again"
