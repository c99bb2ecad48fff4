#!/usr/bin/env bash
# Builds the Debian package and checks its control data and file list.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$tmp" >/dev/null)
deb=$(ls "$tmp"/*.deb)
[ -n "$deb" ] || fail "no package built"

depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6dbus6 libuchardet0 ffmpeg \
           xdg-utils fonts-noto-cjk qt6-translations-l10n; do
  grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = reelmorph ] || fail "package name"

list=$(dpkg-deb -c "$deb")
for f in ./usr/lib/reelmorph/reelmorph ./usr/lib/reelmorph/reelmorph-cli \
         ./usr/lib/reelmorph/Transcoding.ini \
         ./usr/share/applications/org.reelmorph.Reelmorph.desktop \
         ./usr/share/metainfo/org.reelmorph.Reelmorph.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/reelmorph.svg; do
  grep -q " $f\$" <<<"$list" || fail "$f missing from the package"
done
grep -q ' ./usr/bin/reelmorph -> ../lib/reelmorph/reelmorph$' <<<"$list" || fail "bin link missing"
grep -q ' ./usr/bin/reelmorph-cli -> ../lib/reelmorph/reelmorph-cli$' <<<"$list" \
  || fail "bin/reelmorph-cli link missing"

# Unpack into a fresh root the way dpkg would and run nothing: the files land where listed.
dpkg-deb -x "$deb" "$tmp/root"
[ -x "$tmp/root/usr/lib/reelmorph/reelmorph" ] || fail "unpacked executable"
[ -x "$tmp/root/usr/lib/reelmorph/reelmorph-cli" ] || fail "unpacked command line program"
echo "deb test passed"
