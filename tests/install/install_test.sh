#!/usr/bin/env bash
# Installs the build into a temporary root and runs the installed programs through their links:
# the layout, the desktop files, the catalogue beside the program, a real conversion, and the
# settings file beside the program or, when that folder is read-only, under XDG_CONFIG_HOME,
# the user's own catalogue made by --edit-catalogue and listed by the window, conversions by the
# command line with no display, and the command line's install component on its own.
set -euo pipefail
build=$1
probe=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >/dev/null
root="$tmp/root/usr"
lib="$root/lib/reelmorph"

fail() { echo "FAIL: $*" >&2; exit 1; }

[ -x "$lib/reelmorph" ] || fail "no executable in lib/reelmorph"
[ -f "$lib/Transcoding.ini" ] || fail "no Transcoding.ini beside the executable"
[ "$(readlink "$root/bin/reelmorph")" = ../lib/reelmorph/reelmorph ] || fail "bin/reelmorph is not the link"
[ -x "$lib/reelmorph-cli" ] || fail "no reelmorph-cli in lib/reelmorph"
[ "$(readlink "$root/bin/reelmorph-cli")" = ../lib/reelmorph/reelmorph-cli ] \
  || fail "bin/reelmorph-cli is not the link"
for f in share/applications/org.reelmorph.Reelmorph.desktop \
         share/metainfo/org.reelmorph.Reelmorph.metainfo.xml \
         share/icons/hicolor/scalable/apps/reelmorph.svg \
         share/icons/hicolor/48x48/apps/reelmorph.png \
         share/icons/hicolor/256x256/apps/reelmorph.png; do
  [ -f "$root/$f" ] || fail "$f not installed"
done
desktop-file-validate "$root/share/applications/org.reelmorph.Reelmorph.desktop" || fail "desktop file"
appstreamcli validate --no-net "$root/share/metainfo/org.reelmorph.Reelmorph.metainfo.xml" >/dev/null \
  || fail "metainfo file"

# The menu entry's command, resolved through PATH as a launcher would; started from the menu,
# with no file, %F stands for nothing.
exec_line=$(sed -n 's/^Exec=//p' "$root/share/applications/org.reelmorph.Reelmorph.desktop")
[ "$exec_line" = "reelmorph %F" ] || fail "unexpected Exec line: $exec_line"
exec_cmd=${exec_line% %F}
grep -q '^MimeType=.*video/mp4;' "$root/share/applications/org.reelmorph.Reelmorph.desktop" \
  || fail "no video types in the menu entry"

mkdir -p "$tmp/home" "$tmp/clips"
ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440 \
  -t 1 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$tmp/clips/clip.mp4"

run() { # $1 probe output, $2 file to drop (may be empty), rest: wrapper
  local out=$1 drop=$2; shift 2
  env -i PATH="$root/bin:/usr/bin:/bin" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
      LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen LD_PRELOAD="$probe" \
      REELMORPH_PROBE_OUT="$out" REELMORPH_PROBE_DROP="$drop" \
      "$@" timeout 120 "$exec_cmd"
}

# No run of the installed program reaches for the network: the update check is switched off
# in the settings each run starts from.
printf '[DEFAULT]\nCheckUpdate=0\n' > "$lib/setting.ini"

# 1. The program's folder is writable: setting.ini beside it, the catalogue listed, a real
#    conversion with format 0 of the default catalogue into clips/Converted.
run "$tmp/probe1.txt" "$tmp/clips/clip.mp4"
[ -f "$tmp/probe1.txt" ] || fail "the probe wrote nothing"
grep -q '^title: 完了! - リールモーフ v1.4$' "$tmp/probe1.txt" || fail "batch did not end: $(head -1 "$tmp/probe1.txt")"
grep -q '^1006: ' "$tmp/probe1.txt" || fail "no categories listed"
grep -q '^1007: ' "$tmp/probe1.txt" || fail "no formats listed"
[ -f "$lib/setting.ini" ] || fail "setting.ini not beside the program"
grep -q '^SelectItemNo=0' "$lib/setting.ini" || fail "SelectItemNo not written back"
[ -n "$(ls -A "$tmp/clips/Converted" 2>/dev/null)" ] || fail "nothing converted into clips/Converted"
[ ! -e "$tmp/home/.config/Reelmorph/setting.ini" ] || fail "settings went to XDG although the folder is writable"

# 2. The program's folder is read-only: settings under $XDG_CONFIG_HOME/Reelmorph.
rm -f "$lib/setting.ini"
mkdir -p "$tmp/home/.config/Reelmorph"
printf '[DEFAULT]\nCheckUpdate=0\n' > "$tmp/home/.config/Reelmorph/setting.ini"
run "$tmp/probe2.txt" "" unshare -rm sh -c \
  'mount --bind "$0" "$0" && mount -o remount,ro,bind "$0" && exec "$@"' "$lib"
grep -q '^1007: ' "$tmp/probe2.txt" || fail "no formats listed (read-only run)"
[ ! -e "$lib/setting.ini" ] || fail "setting.ini written into the read-only folder"
grep -q '^SelectItemNo=0' "$tmp/home/.config/Reelmorph/setting.ini" || fail "settings not under XDG_CONFIG_HOME"

# 3. --edit-catalogue with no display: the default is copied to the user's config folder once
#    and handed to xdg-open, here a stand-in that records its arguments and adds a format as
#    the user would. The window then lists that format from the user's catalogue.
user_cat="$tmp/home/.config/Reelmorph/Transcoding.ini"
mkdir -p "$tmp/fakebin"
cat > "$tmp/fakebin/xdg-open" <<'EOF'
#!/bin/sh
printf '%s|' "$@" >> "$XDG_OPEN_LOG"; echo >> "$XDG_OPEN_LOG"
printf '\n[Item95]\nTitle=自分用 >> 私の形式\nCommand0=ffmpeg -n -i "<%%InputFile%%>" "<%%OutputFile%%>.mkv"\n' >> "$1"
EOF
chmod +x "$tmp/fakebin/xdg-open"
edit() {
  env -i PATH="$tmp/fakebin:$root/bin:/usr/bin:/bin" HOME="$tmp/home" LANG=C.UTF-8 \
      XDG_OPEN_LOG="$tmp/xdg-open.log" timeout 60 reelmorph --edit-catalogue \
      >"$tmp/edit.out" 2>&1 </dev/null
}
edit || fail "--edit-catalogue failed: $(cat "$tmp/edit.out")"
cmp -s -n "$(stat -c %s "$lib/Transcoding.ini")" "$lib/Transcoding.ini" "$user_cat" \
  || fail "the user's catalogue does not start as the default"
edit || fail "second --edit-catalogue failed: $(cat "$tmp/edit.out")"
[ "$(grep -c '^\[Item95\]' "$user_cat")" = 2 ] || fail "the user's catalogue was copied again"
[ "$(cat "$tmp/xdg-open.log")" = "$(printf '%s|\n%s|' "$user_cat" "$user_cat")" ] \
  || fail "xdg-open calls: $(cat "$tmp/xdg-open.log")"
run "$tmp/probe3.txt" ""
grep -q '^1006: 自分用 $' "$tmp/probe3.txt" || fail "the window does not list the user's catalogue"

# 4. Converting with no display, through both links: the window program hands --convert to the
#    command line program beside its real file, and both find the catalogue there.
headless() { # runs the arguments with no display and nothing of the toolkit
  env -i PATH="$root/bin:/usr/bin:/bin" HOME="$tmp/home" LANG=C.UTF-8 \
      timeout 120 "$@" >"$tmp/headless.out" 2>&1 </dev/null
}
for program in reelmorph reelmorph-cli; do
  headless "$program" --convert --format 0 --same-folder "by-$program" -- "$tmp/clips/clip.mp4" \
    || fail "$program --convert: $(cat "$tmp/headless.out")"
  [ -n "$(ls -A "$tmp/clips/by-$program" 2>/dev/null)" ] || fail "$program --convert made nothing"
done

# 5. The command line's component alone, as on a machine without a desktop: the program, its
#    link and the catalogue, nothing else; it lists the default catalogue.
cli_root="$tmp/cli-root"
DESTDIR="$cli_root" cmake --install "$build" --prefix /usr --component cli >/dev/null
cli_files=$(cd "$cli_root" && find . -not -type d | sort | tr '\n' ' ')
[ "$cli_files" = "./usr/bin/reelmorph-cli ./usr/lib/reelmorph/Transcoding.ini ./usr/lib/reelmorph/reelmorph-cli " ] \
  || fail "the cli component installs: $cli_files"
mkdir -p "$tmp/fresh-home"
env -i PATH=/usr/bin:/bin HOME="$tmp/fresh-home" LANG=C.UTF-8 \
  "$cli_root/usr/bin/reelmorph-cli" --list-formats >"$tmp/cli-list.txt" 2>&1 \
  || fail "the cli component does not run: $(cat "$tmp/cli-list.txt")"
grep -q '^0'$'\t' "$tmp/cli-list.txt" || fail "the cli component lists no format 0: $(cat "$tmp/cli-list.txt")"

echo "install test passed"
