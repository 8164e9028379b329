#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the installed
# tree is complete and starts: velmar-play reached through its link in bin/
# finds the DSD plug-ins and the M4A reader with its decoder beside its real
# file, and the GUI keeps one instance and takes the files of a second start.
set -euo pipefail
build=$1
make_demo=$2
work=$(mktemp -d)
first_pid=""
cleanup() {
  if [[ -n "$first_pid" ]]; then kill "$first_pid" 2>/dev/null || true; wait "$first_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install-tree-test: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install failed"; }

lib=$prefix/lib/velmar-audioplayer
for f in "$lib/VELMAR-AudioPlayer" "$lib/velmar-play" "$lib/sinkgate.so" \
    "$lib/Plugin/dsf-reader.ppi" "$lib/Plugin/dff-reader.ppi" \
    "$lib/Plugin/m4a-reader.ppi" "$lib/Plugin/m4a-decoder.so" \
    "$lib/Plugin/opus-reader.ppi" "$lib/Plugin/opus-decoder.so" \
    "$lib/Plugin/vorbis-reader.ppi" "$lib/Plugin/vorbis-decoder.so" \
    "$lib/Plugin/wavpack-reader.ppi" "$lib/Plugin/wavpack-decoder.so" \
    "$lib/Plugin/oga-reader.ppi" "$lib/Plugin/tta-reader.ppi" "$lib/Plugin/caf-reader.ppi" \
    "$lib/Plugin/mka-reader.ppi" "$lib/Plugin/webm-reader.ppi" "$lib/Plugin/ape-reader.ppi" \
    "$prefix/share/applications/velmar-audioplayer.desktop" \
    "$prefix/share/mime/packages/velmar-audioplayer.xml" \
    "$prefix/share/icons/hicolor/scalable/apps/velmar-audioplayer.svg" \
    "$prefix/share/icons/hicolor/48x48/apps/velmar-audioplayer.png"; do
  [[ -f "$f" ]] || fail "missing $f"
done
for p in VELMAR-AudioPlayer velmar-play; do
  [[ -L "$prefix/bin/$p" ]] || fail "bin/$p is not a link"
  [[ "$(readlink -f "$prefix/bin/$p")" == "$(readlink -f "$lib/$p")" ]] || fail "bin/$p points elsewhere"
done
grep -q '^Exec=VELMAR-AudioPlayer %F$' "$prefix/share/applications/velmar-audioplayer.desktop" ||
  fail "desktop file without Exec %F"
grep -q 'application/x-velmar-playlist' "$prefix/share/applications/velmar-audioplayer.desktop" ||
  fail "desktop file without the playlist type"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/velmar-audioplayer.desktop"
fi
file "$prefix/share/icons/hicolor/48x48/apps/velmar-audioplayer.png" 2>/dev/null | grep -q '48 x 48' ||
  [[ ! -x "$(command -v file)" ]] || fail "the 48x48 icon is not 48 x 48"

# The MIME cache knows the playlist type when the tool exists.
if command -v update-mime-database >/dev/null; then
  grep -q 'application/x-velmar-playlist' "$prefix/share/mime/globs2" ||
    fail "the MIME cache lacks the playlist type"
fi

# Private user folders, as every test has.
for v in XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME; do
  mkdir -m 0700 -p "$work/$v"
  export "$v=$work/$v"
done

"$make_demo" "$work/demo" >/dev/null
listing=$("$prefix/bin/velmar-play" --list "$work/demo")
grep -q $'\tDSF\t2822400' <<<"$listing" || fail "installed velmar-play did not read the DSF track: $listing"
grep -q $'\tDFF\t2822400' <<<"$listing" || fail "installed velmar-play did not read the DSDIFF track"
# The M4A reader finds its decoder module beside itself in the installed tree.
ffmpeg -nostdin -v error -i "$work/demo/01 Chord in A (44.1 kHz 16 bit).wav" -c:a alac \
  "$work/chord.m4a" </dev/null || fail "ffmpeg could not make the M4A fixture"
listing=$("$prefix/bin/velmar-play" --list "$work/chord.m4a")
grep -q $'\tM4A\t44100' <<<"$listing" || fail "installed velmar-play did not read the M4A file: $listing"
# So do the Opus and Ogg readers, Opus in an .ogg file through both modules.
opusenc --quiet "$work/demo/01 Chord in A (44.1 kHz 16 bit).wav" "$work/chord.opus" </dev/null ||
  fail "opusenc could not make the Opus fixture"
cp "$work/chord.opus" "$work/chord-opus.ogg"
oggenc --quiet -o "$work/chord.ogg" "$work/demo/01 Chord in A (44.1 kHz 16 bit).wav" </dev/null ||
  fail "oggenc could not make the Vorbis fixture"
listing=$("$prefix/bin/velmar-play" --list "$work/chord.opus" "$work/chord-opus.ogg" "$work/chord.ogg")
grep -q $'\tOPUS\t48000' <<<"$listing" || fail "installed velmar-play did not read the Opus file: $listing"
grep -q $'\tOGG\t48000' <<<"$listing" || fail "installed velmar-play did not read Opus in .ogg: $listing"
grep -q $'\tOGG\t44100' <<<"$listing" || fail "installed velmar-play did not read the Vorbis file: $listing"
wavpack -q -y "$work/demo/01 Chord in A (44.1 kHz 16 bit).wav" -o "$work/chord.wv" </dev/null ||
  fail "wavpack could not make the WavPack fixture"
listing=$("$prefix/bin/velmar-play" --list "$work/chord.wv")
grep -q $'\tWV\t44100' <<<"$listing" || fail "installed velmar-play did not read the WavPack file: $listing"
# The libav readers reach their decoder in the M4A reader's module.
ffmpeg -nostdin -v error -i "$work/demo/01 Chord in A (44.1 kHz 16 bit).wav" -c:a tta \
  "$work/chord.tta" </dev/null || fail "ffmpeg could not make the TTA fixture"
listing=$("$prefix/bin/velmar-play" --list "$work/chord.tta")
grep -q $'\tTTA\t44100' <<<"$listing" || fail "installed velmar-play did not read the TTA file: $listing"

"$prefix/bin/VELMAR-AudioPlayer" &
first_pid=$!
socket=$XDG_RUNTIME_DIR/VELMAR-AudioPlayer.socket
# Wait for the first instance's socket (or its early death), for a minute at most.
for ((i = 0; i < 600; i++)); do
  [[ -S "$socket" ]] && break
  kill -0 "$first_pid" 2>/dev/null || fail "the installed program ended at start-up"
  sleep 0.1
done
[[ -S "$socket" ]] || fail "the installed program did not come up"
timeout 60 "$prefix/bin/VELMAR-AudioPlayer" "$work/demo/04 Chord in G (DSD64).dsf" ||
  fail "the second start did not end cleanly"
kill -0 "$first_pid" || fail "the first instance ended"
[[ -f "$XDG_CONFIG_HOME/VELMAR/VELMAR Audio Player/config.ini" ]] || fail "no config.ini"
echo "install-tree-test: ok"
