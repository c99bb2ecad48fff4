#!/usr/bin/env bash
# Builds the Debian package as the README says (scripts/package: a Release build of its own,
# kept in the build folder so that a later run only rebuilds what changed), checks its control
# data and file list, and runs Debian's checker on it: no error and no warning.
set -euo pipefail
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$(bash "$source_dir/scripts/package" "$build/package-release")
[ -f "$deb" ] || fail "no package built"

depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6dbus6 libuchardet0 ffmpeg \
           xdg-utils fonts-noto-cjk qt6-translations-l10n; do
  grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = reelmorph ] || fail "package name"

list=$(dpkg-deb -c "$deb")
for f in ./usr/lib/reelmorph/reelmorph ./usr/lib/reelmorph/reelmorph-cli \
         ./usr/lib/reelmorph/reelmorph-step \
         ./usr/lib/reelmorph/Transcoding.ini \
         ./usr/share/applications/org.reelmorph.Reelmorph.desktop \
         ./usr/share/metainfo/org.reelmorph.Reelmorph.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/reelmorph.svg \
         ./usr/share/man/man1/reelmorph.1.gz ./usr/share/man/man1/reelmorph-cli.1.gz \
         ./usr/share/doc/reelmorph/copyright ./usr/share/doc/reelmorph/changelog.gz; do
  grep -q " $f\$" <<<"$list" || fail "$f missing from the package"
done
grep -q ' ./usr/bin/reelmorph -> ../lib/reelmorph/reelmorph$' <<<"$list" || fail "bin link missing"
grep -q ' ./usr/bin/reelmorph-cli -> ../lib/reelmorph/reelmorph-cli$' <<<"$list" \
  || fail "bin/reelmorph-cli link missing"

# Unpack into a fresh root the way dpkg would: the files land where listed, the programs
# carry no debug symbols, and the command line program runs from there.
dpkg-deb -x "$deb" "$tmp/root"
for program in reelmorph reelmorph-cli reelmorph-step; do
  path="$tmp/root/usr/lib/reelmorph/$program"
  [ -x "$path" ] || fail "unpacked $program"
  if readelf -S "$path" | grep -q '\.debug_\|\.symtab'; then fail "$program is not stripped"; fi
done
"$tmp/root/usr/lib/reelmorph/reelmorph-cli" --version | grep -q '^reelmorph ' \
  || fail "the packaged reelmorph-cli does not run"

# Debian's checker: status 1 when it finds an error or a warning, 2 when it cannot check.
status=0
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$tmp/lintian.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "lintian (status $status): $(cat "$tmp/lintian.txt")"
echo "deb test passed"
