#!/usr/bin/env bash
# `cmake --install` from a build folder without the GUI (as the run command
# makes on a machine without a display) installs the command-line player,
# its manual page and completion, the plug-ins and the bridge, says that the
# GUI was not built, and leaves the desktop files out.
# Argument: a configured build folder whose GUI was not built.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-headless-install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
grep -q "The GUI was not built" "$work/install.log" || fail "the install does not say that the GUI was not built"
prefix=$work/prefix
for f in lib/velmar-audioplayer/velmar-play lib/velmar-audioplayer/sinkgate.so \
    lib/velmar-audioplayer/Plugin/dsf-reader.ppi share/man/man1/velmar-play.1 \
    share/bash-completion/completions/velmar-play share/doc/velmar-audioplayer/copyright; do
  [[ -f $prefix/$f ]] || fail "missing $f"
done
[[ -L $prefix/bin/velmar-play ]] || fail "no link bin/velmar-play"
for f in bin/VELMAR-AudioPlayer share/applications/velmar-audioplayer.desktop share/metainfo; do
  [[ ! -e $prefix/$f ]] || fail "$f installed without the GUI"
done
"$prefix/bin/velmar-play" --version >/dev/null || fail "the installed velmar-play does not run"
echo "check-headless-install: passes"
