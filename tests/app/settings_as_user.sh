#!/usr/bin/env bash
# 設定保存 with the real program, run by a user who is not root: a setting.ini beside the
# program that this user cannot write (read-only, another user's, a FIFO, a folder, lines in two
# encodings) moves the saves to the user's own file, seeded with what could be read, and the
# next start reads them back; a writable setting.ini in a folder the user cannot write is
# rewritten in place; with nowhere to write, the box says so. Run as root, the program runs as
# nobody (setpriv), from a copy in a folder that user can reach; run by anyone else, as that
# user, and the case that needs another user's file is skipped.
set -euo pipefail
build=$1
probe=$2

tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
install -m 755 "$build/src/reelmorph" "$build/src/Transcoding.ini" "$probe" "$tmp/"
probe="$tmp/$(basename "$probe")"

if [ "$(id -u)" -eq 0 ]; then
  uid=65534 gid=65534
  as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups --)
else
  uid=$(id -u) gid=$(id -g)
  as_user=()
fi

fail() { echo "FAIL [$case]: $*" >&2; exit 1; }
saved='box: warning 設定を保存しました。'

# A case of its own: the program and its catalogue in prog/, the user's home in home/, all the
# user's unless the case changes it.
new_case() {
  case=$1
  dir="$tmp/$case"
  mkdir -p "$dir/prog" "$dir/home/.config"
  cp "$tmp/reelmorph" "$tmp/Transcoding.ini" "$dir/prog/"
  chown -R "$uid:$gid" "$dir"
  beside="$dir/prog/setting.ini"
  user_file="$dir/home/.config/Reelmorph/setting.ini"
}

# Starts the program as the user; the probe types $1 into the folder box and saves when $1 is
# given, reports the window to $dir/probe.txt, and closes it. A start-up that hangs fails.
run() {
  local save=()
  [ $# -gt 0 ] && save=(REELMORPH_PROBE_SAVE="$1")
  rm -f "$dir/probe.txt"
  touch "$dir/probe.txt" && chown "$uid:$gid" "$dir/probe.txt"
  env -i PATH=/usr/bin:/bin HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" LANG=C.UTF-8 \
    QT_QPA_PLATFORM=offscreen LD_PRELOAD="$probe" REELMORPH_PROBE_OUT="$dir/probe.txt" \
    "${save[@]}" timeout 60 "${as_user[@]}" "$dir/prog/reelmorph" \
    || fail "the program did not end by itself (status $?)"
  grep -q '^1007: ' "$dir/probe.txt" || fail "no window: $(cat "$dir/probe.txt")"
}

expect() { grep -qxF -- "$1" "$2" || fail "no line '$1' in $2: $(cat "$2" 2>/dev/null)"; }

# Saves go to the user's file, the file beside the program stays as it was, and the next start
# shows what was saved.
expect_moved_to_user_file() {
  cmp -s "$beside" "$dir/before" || fail "the file beside the program changed"
  run Typed
  expect "$saved" "$dir/probe.txt"
  cmp -s "$beside" "$dir/before" || fail "the file beside the program changed"
  expect SaveFolderCreate=Typed "$user_file"
  expect CheckUpdate=0 "$user_file"
  run
  expect 'folder: Typed' "$dir/probe.txt"
}

seed() { # a setting.ini beside the program with the given bytes, kept in $dir/before
  printf "$1" >"$beside"
  cp "$beside" "$dir/before"
  chown "$uid:$gid" "$beside"
}

new_case read-only-file
seed '[DEFAULT]\nCheckUpdate=0\nSelectItemNo=11\nSaveFolderCreate=Old\n'
chmod 444 "$beside"
run
expect 'folder: Old' "$dir/probe.txt"
expect_moved_to_user_file
expect SelectItemNo=11 "$user_file"

if [ "$(id -u)" -eq 0 ]; then
  # An installed copy that root ran once: the folder and its setting.ini belong to root.
  new_case another-users-file
  seed '[DEFAULT]\nCheckUpdate=0\nSaveFolderCreate=Old\n'
  chown root:root "$dir/prog" "$beside"
  chmod 755 "$dir/prog"
  chmod 644 "$beside"
  expect_moved_to_user_file
else
  echo "skipped: another user's setting.ini needs root to make" >&2
fi

new_case lines-in-two-encodings
seed '[DEFAULT]\nCheckUpdate=0\nSaveFolderPath=/ビデオ\n; caf\xe9 cr\xe8me\n'
expect_moved_to_user_file
expect SaveFolderPath=/ビデオ "$user_file"

for kind in fifo folder; do
  new_case "$kind"
  if [ "$kind" = fifo ]; then mkfifo "$beside"; else mkdir "$beside"; fi
  chown "$uid:$gid" "$beside"
  mkdir -p "$(dirname "$user_file")"
  printf '[DEFAULT]\nCheckUpdate=0\n' >"$user_file"
  chown -R "$uid:$gid" "$dir/home"
  run Typed
  expect "$saved" "$dir/probe.txt"
  expect SaveFolderCreate=Typed "$user_file"
  [ "$kind" = fifo ] && { [ -p "$beside" ] || fail "the FIFO was replaced"; }
  [ "$kind" = folder ] && { [ -d "$beside" ] || fail "the folder was replaced"; }
done

new_case writable-file-in-read-only-folder
seed '[DEFAULT]\r\nCheckUpdate=0\r\n; kept\r\nSaveFolderCreate=Old\r\n'
chmod 644 "$beside"
chmod 555 "$dir/prog"
inode=$(stat -c %i "$beside")
run Typed
expect "$saved" "$dir/probe.txt"
head -c 34 "$beside" | cmp -s - <(printf '[DEFAULT]\r\nCheckUpdate=0\r\n; kept\r\n') \
  || fail "lines before the edit changed: $(od -c "$beside")"
expect $'SaveFolderCreate=Typed\r' "$beside"
[ -z "$(ls -A "$dir/prog" | grep -v -x -e reelmorph -e Transcoding.ini -e setting.ini)" ] \
  || fail "files left in the folder: $(ls -A "$dir/prog")"
[ "$(stat -c %i "$beside")" = "$inode" ] || fail "the file was replaced, not rewritten in place"
[ ! -e "$user_file" ] || fail "a user file was made"
run
expect 'folder: Typed' "$dir/probe.txt"

new_case nowhere-to-save
seed '[DEFAULT]\nCheckUpdate=0\nSaveFolderCreate=Old\n'
chmod 444 "$beside"
chmod 555 "$dir/home/.config"
run Typed
# The box names the folder that could not be made, and why.
expect "box: critical 設定を保存できませんでした。\\n$dir/home/.config/Reelmorph: フォルダを作成できません (Permission denied)" \
  "$dir/probe.txt"
cmp -s "$beside" "$dir/before" || fail "the file beside the program changed"
run
expect 'folder: Old' "$dir/probe.txt"

echo "settings as a user: all cases passed"
