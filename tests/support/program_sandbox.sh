# Sourced by the tests that run the real program on a display server. `program_sandbox BIN` makes
# $tmp (removed at exit) with a private copy of the program in $tmp/app, the catalogue read
# from standard input beside it, settings that choose its first format, 同じフォルダ and
# Converted with no update check, and the tests' private home (see private_home.sh); the
# caller's Wayland display is not used. `until_true TENTHS COMMAND...` waits
# for a command to succeed; a script run under xvfb-run sources $PROGRAM_SANDBOX for it
# (xvfb-run's sh drops exported functions).
program_sandbox() {
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/app"
  cp "$1" "$tmp/app/reelmorph"
  cat >"$tmp/app/Transcoding.ini"
  cat >"$tmp/app/setting.ini" <<'INI'
[DEFAULT]
SelectItemNo=0
SaveFolderType=0
SaveFolderCreate=Converted
CheckUpdate=0
INI
  export TMPDIR_TEST="$tmp" PROGRAM_SANDBOX="${BASH_SOURCE[0]}"
  source "$(dirname "${BASH_SOURCE[0]}")/private_home.sh"
  use_private_home "$tmp/home"
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
}

# A test clip of SECONDS seconds in $tmp/clips.   make_clip NAME SECONDS
make_clip() {
  mkdir -p "$tmp/clips"
  ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc=size=64x48:rate=10:duration=$2" \
    -c:v mpeg4 "$tmp/clips/$1"
}

until_true() {
  local n=$1
  shift
  for _ in $(seq "$n"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
