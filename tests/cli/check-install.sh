#!/bin/bash
# Installs the build into a fresh prefix and checks that the manual page and
# the bash completion of velmar-play are where man and bash look for them,
# and that both work. Arguments: the build folder, the folder of velmar-play.
set -u
build=$1
bindir=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 ||
    fail "cmake --install: $(cat "$prefix/install.log")"
page=$prefix/share/man/man1/velmar-play.1
completion=$prefix/share/bash-completion/completions/velmar-play
[ -f "$page" ] || fail "no manual page at $page"
[ -f "$completion" ] || fail "no completion at $completion"
unit=$prefix/lib/systemd/user/velmar-play.service
[ -f "$unit" ] || fail "no user service at $unit"
grep -qxF "ExecStart=$prefix/bin/velmar-play --serve --quiet" "$unit" ||
    fail "the service does not run the installed program: $(grep ExecStart "$unit")"

# The page renders without a warning and has the sections a user looks for.
if command -v groff >/dev/null; then
    warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff: $warnings"
    [ -z "$warnings" ] || fail "groff warns: $warnings"
fi
for section in NAME SYNOPSIS OPTIONS KEYS "EXIT STATUS" "FILES AND FOLDERS" ENVIRONMENT EXAMPLES; do
    grep -q "^\.SH \"\?$section" "$page" || fail "manual page lacks $section"
done
# Every option of --help is described on the page.
for option in $("$bindir/velmar-play" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
    grep -q -- "$(printf '%s' "$option" | sed 's/-/\\\\-/g')" "$page" || fail "page lacks $option"
done

# Completion: options, the values of --dsd and --repeat, device names, files.
complete_words() {
    PATH="$bindir:$PATH" bash -c '
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        _velmar_play
        printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
complete_words velmar-play --ds | grep -qx -- --dsd || fail "--ds does not complete to --dsd"
[ "$(complete_words velmar-play --dsd '' | sort | tr '\n' ' ')" = "dop native pcm " ] ||
    fail "--dsd values: $(complete_words velmar-play --dsd '')"
[ "$(complete_words velmar-play --repeat '' | sort | tr '\n' ' ')" = "off playlist title " ] ||
    fail "--repeat values"
complete_words velmar-play --device 'File' | grep -q 'File\\ capture' ||
    fail "device names: $(complete_words velmar-play --device File)"
# Device names with blanks and parentheses complete to words that the shell
# reads back as exactly those names, whether typed bare, with backslashes or
# inside quotes.
devices=$("$bindir/velmar-play" --list-devices)
replies=$(complete_words velmar-play --device 'File')
echo "$replies" | grep -qxF 'File\ capture\ \(unpaced\)' || fail "device quoting: $replies"
while IFS= read -r reply; do
    eval "words=($reply)"
    [ ${#words[@]} = 1 ] || fail "'$reply' is ${#words[@]} words"
    echo "$devices" | grep -qxF -- "${words[0]}" || fail "'$reply' names no device"
done <<<"$replies"
[ "$(complete_words velmar-play --device 'File\ capture\ \(')" = 'File\ capture\ \(unpaced\)' ] ||
    fail "escaped prefix: $(complete_words velmar-play --device 'File\ capture\ \(')"
[ "$(complete_words velmar-play --device "'File capture (")" = "'File capture (unpaced)'" ] ||
    fail "quoted prefix: $(complete_words velmar-play --device "'File capture (")"
complete_words velmar-play --device 'he' | grep -qx help || fail "--device help not offered"
complete_words velmar-play --se | grep -qx -- --serve || fail "--se does not complete to --serve"
complete_words velmar-play --lis | grep -qx -- --listen || fail "--lis does not complete to --listen"

cd "$prefix" && mkdir -p music && : >music/a.wav && : >music/notes.txt
words=$(complete_words velmar-play music/)
echo "$words" | grep -qx music/a.wav || fail "files: $words"
echo "$words" | grep -q notes.txt && fail "a text file offered: $words"
echo "manual page and completion installed and working"
