#!/usr/bin/env bash
# The README's commands of the command line, run exactly as written. First its GNU parallel
# commands with this machine (":") as the only login: every file converted once into
# Converted, a file whose output exists fails without touching it and counts in parallel's
# exit status and job log, and --retry-failed converts just that file once the cause is gone.
# Then its examples of --convert on a glob, in a folder where the glob matches a name that
# begins with a dash. No display: the command line needs none.
set -euo pipefail
build=$1
readme=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
source "$(dirname "$0")/../support/private_home.sh"
use_private_home "$tmp/home"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$tmp/bin"
cp "$build/src/reelmorph" "$build/src/reelmorph-cli" "$build/src/Transcoding.ini" "$tmp/bin/"
export PATH="$tmp/bin:$PATH"

fail() { echo "FAIL: $*" >&2; exit 1; }

# The sh blocks of one section of the README, in order, one file each: $2-1.sh, $2-2.sh, ...
extract() {
  awk -v dir="$tmp" -v section="## $1" -v prefix="$2" '
    /^## / { inside = ($0 == section) }
    inside && /^```sh$/ { n++; out = dir "/" prefix "-" n ".sh"; next }
    out && /^```$/ { close(out); out = ""; next }
    out { print > out }
  ' "$readme"
}
extract "The road past one machine" parallel
extract "Converting without the window" convert
[ -s "$tmp/parallel-1.sh" ] && [ -s "$tmp/parallel-2.sh" ] || fail "the README's parallel commands are missing"
[ -s "$tmp/convert-1.sh" ] || fail "the README's --convert examples are missing"

# Wherever the README gives --convert a glob, "--" stands before it.
while IFS= read -r line; do
  [[ "$line" =~ \ --\ .*\* ]] || fail "a glob without -- before it: $line"
done < <(grep -E 'reelmorph(-cli)? --convert.*\*' "$readme")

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
(cd "$media" && bash "$tmp/parallel-1.sh" > "$tmp/out1.txt" 2>&1) || fail "exit $? $(cat "$tmp/out1.txt")"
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
(cd "$media" && bash "$tmp/parallel-1.sh" > "$tmp/out2.txt" 2>&1)
status=$?
set -e
[ "$status" -eq 1 ] || fail "one failed file: exit $status, not 1: $(cat "$tmp/out2.txt")"
[ "$(cat "$media/Converted/x.mp4")" = keep ] || fail "an existing output was changed"
[ -n "$(video_seconds "$media/Converted/y.mp4")" ] || fail "y was not converted"
[ "$(exit_values "$media/convert.joblog")" = "0 1 " ] || fail "job log: $(cat "$media/convert.joblog")"
grep -q 'FAILED.*x.mkv' "$tmp/out2.txt" || fail "no failure line: $(cat "$tmp/out2.txt")"

rm "$media/Converted/x.mp4"
touch -d '2001-01-01' "$media/Converted/y.mp4"
(cd "$media" && bash "$tmp/parallel-2.sh" > "$tmp/out3.txt" 2>&1) || fail "retry: exit $? $(cat "$tmp/out3.txt")"
[ -n "$(video_seconds "$media/Converted/x.mp4")" ] || fail "x was not converted on retry"
[ "$(stat -c %Y "$media/Converted/y.mp4")" -lt 1000000000 ] || fail "the retry ran y again"

# The README's --convert examples on "*.flac", with a file named with a leading dash among the
# sources: the default catalogue's formats 30 (MP3) and Opus 128kbps convert every file.
media="$tmp/media3"
mkdir -p "$media" "$HOME/Music/opus"
flacs=("-intro.flac" "a b.flac")
for name in "${flacs[@]}"; do
  ffmpeg -nostdin -loglevel error -f lavfi -i sine=duration=1 -c:a flac "$media/$name"
done
(cd "$media" && bash -e "$tmp/convert-1.sh" > "$tmp/out4.txt" 2>&1) || fail "exit $? $(cat "$tmp/out4.txt")"
grep -q '^30'$'\t''音声のみ >> MP3 192kbps$' "$tmp/out4.txt" || fail "--list-formats: $(cat "$tmp/out4.txt")"
for name in "${flacs[@]}"; do
  mp3="$media/Converted/${name%.flac}.mp3"
  opus="$HOME/Music/opus/${name%.flac}.opus"
  [ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$mp3")" = mp3 ] || fail "no MP3 $mp3"
  [ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$opus")" = opus ] || fail "no Opus $opus"
done
