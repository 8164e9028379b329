#!/usr/bin/env bash
# Checks the Debian package: its control data and dependencies, its files,
# the installed programs run from an unpacked root (version, the demo played
# into the capture device), the desktop entry and the software-centre
# metadata validate, and lintian reports no error.
# Arguments: the build folder (for velmar-make-demo), the .deb file.
set -euo pipefail
build=$1
deb=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

version=$(sed -n 's/^project(VELMAR-AudioPlayer VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
[[ -n $version ]] || fail "no project version in CMakeLists.txt"
[[ $(basename "$deb") == "velmar-audioplayer_${version}_$(dpkg --print-architecture).deb" ]] ||
  fail "package named $(basename "$deb"), not after the project's version $version"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "control Version is not $version"

# Dependencies come from the libraries linked: each must be a package this
# machine knows, and the audio, codec and GUI libraries must be among them.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libasound2 libmpg123 libflac libavcodec libpulse libqt6widgets6 libuchardet libsqlite3; do
  grep -q "\b$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
for dep in $(tr ',' '\n' <<<"$depends" | sed 's/[(|].*//; s/ //g'); do
  apt-cache show "$dep" >/dev/null 2>&1 || dpkg-query -W "$dep" >/dev/null 2>&1 || fail "unknown dependency $dep"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
lib=$root/usr/lib/velmar-audioplayer
for f in "$lib/VELMAR-AudioPlayer" "$lib/velmar-play" "$lib/sinkgate.so" \
    "$lib/Plugin/dsf-reader.ppi" "$lib/Plugin/flac-reader.ppi" "$lib/Plugin/m4a-decoder.so" \
    "$lib/Plugin/opus-reader.ppi" "$lib/Plugin/opus-decoder.so" \
    "$lib/Plugin/vorbis-reader.ppi" "$lib/Plugin/vorbis-decoder.so" \
    "$lib/Plugin/wavpack-reader.ppi" "$lib/Plugin/wavpack-decoder.so" \
    "$lib/Plugin/oga-reader.ppi" "$lib/Plugin/tta-reader.ppi" "$lib/Plugin/caf-reader.ppi" \
    "$lib/Plugin/mka-reader.ppi" "$lib/Plugin/webm-reader.ppi" "$lib/Plugin/ape-reader.ppi" \
    "$root/usr/share/applications/velmar-audioplayer.desktop" \
    "$root/usr/share/mime/packages/velmar-audioplayer.xml" \
    "$root/usr/share/metainfo/org.velmar.audioplayer.metainfo.xml" \
    "$root/usr/share/icons/hicolor/scalable/apps/velmar-audioplayer.svg" \
    "$root/usr/share/icons/hicolor/256x256/apps/velmar-audioplayer.png" \
    "$root/usr/share/man/man1/velmar-play.1.gz" \
    "$root/usr/share/man/man1/VELMAR-AudioPlayer.1.gz" \
    "$root/usr/share/bash-completion/completions/velmar-play" \
    "$root/usr/lib/systemd/user/velmar-play.service" \
    "$root/usr/share/doc/velmar-audioplayer/copyright" \
    "$root/usr/share/doc/velmar-audioplayer/changelog.gz"; do
  [[ -f $f ]] || fail "package lacks ${f#"$root"}"
done
grep -qxF "ExecStart=/usr/bin/velmar-play --serve --quiet" "$root/usr/lib/systemd/user/velmar-play.service" ||
  fail "the user service does not run /usr/bin/velmar-play"
for p in VELMAR-AudioPlayer velmar-play; do
  [[ $(readlink "$root/usr/bin/$p") == ../lib/velmar-audioplayer/$p ]] || fail "/usr/bin/$p is not a link to the program"
done
zcat "$root/usr/share/man/man1/VELMAR-AudioPlayer.1.gz" | grep -q '^\.SH NAME' || fail "GUI manual page unreadable"

# The metadata carries the package's version and the desktop entry's types.
meta=$root/usr/share/metainfo/org.velmar.audioplayer.metainfo.xml
grep -q "<release version=\"$version\"" "$meta" || fail "metadata release is not $version"
for type in $(sed -n 's/^MimeType=//p' "$root/usr/share/applications/velmar-audioplayer.desktop" | tr ';' ' '); do
  grep -q "<mediatype>$type</mediatype>" "$meta" || fail "metadata lacks $type"
done
appstreamcli validate --no-net "$meta" >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log"; fail "metadata does not validate"; }
desktop-file-validate "$root/usr/share/applications/velmar-audioplayer.desktop" || fail "desktop entry does not validate"

# The installed player, reached through its link, finds its plug-ins beside
# its real file and plays the demo into the capture device.
for v in XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME; do
  mkdir -m 0700 -p "$work/$v"
  export "$v=$work/$v"
done
"$root/usr/bin/velmar-play" --version | grep -q "$version" || fail "velmar-play --version does not say $version"
"$build/bin/velmar-make-demo" "$work/demo" >/dev/null
"$root/usr/bin/velmar-play" --quiet --dsd native --device "File capture (unpaced)" "$work/demo" </dev/null ||
  fail "the installed velmar-play did not play the demo"
capture="$XDG_DATA_HOME/VELMAR/VELMAR Audio Player/capture"
ls "$capture"/*-pcm-*.wav >/dev/null 2>&1 || fail "no PCM capture from the installed player"
ls "$capture"/*-dsd-*.dff >/dev/null 2>&1 || fail "no DSD capture: the installed DSD plug-ins were not found"

if command -v lintian >/dev/null; then
  # Errors fail; the warnings kept are listed in packaging/lintian-expected.
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
  if grep -q '^E:' "$work/lintian.log"; then cat "$work/lintian.log"; fail "lintian reports errors"; fi
  cat "$work/lintian.log"
fi
echo "check-package: $(basename "$deb") passes"
