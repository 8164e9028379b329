#!/usr/bin/env bash
# Starts that cannot hand their files to a running window, on the real
# program under a window manager: each opens a window of its own with the
# files and says once why; a "|" in a name is part of the name, for the
# first start and for one handed over; a settings folder that cannot be
# written says so once at the close.
PROGRAM=$1
win_name=window-handoff-test
source "$(dirname "$0")/window-lib.sh"

music="$win_work/music"
socket="$XDG_RUNTIME_DIR/VELMAR-AudioPlayer.socket"
session="$data_folder/session.ppl"
log="$win_work/app.log"

# The kept list is the toolkit's playlist file (UTF-8).
session_text() { cat "$session" 2>/dev/null; }
in_session() { session_text | grep -qF -- "$1"; }
main_of() { xdotool search --onlyvisible --pid "$1" --name '^(.* - )?VELMAR-AudioPlayer$' | head -n 1; }
windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l; }
has_windows() { (($(windows_of "$1") >= $2)); }
said_times() { grep -cF -- "$1" "$log" || true; }
said() { (($(said_times "$1") > 0)); }
# Gives a window the focus and waits until it has it.
focus_on() {
  local w=$1
  focused_is() { [[ "$(xdotool getwindowfocus)" == "$w" ]]; }
  until_true 30 eval 'xdotool windowactivate "$w" >/dev/null 2>&1; focused_is' ||
    fail "window $w did not get the focus"
}
# A program's end with status 0 after SIGTERM.
end_ok() {
  kill -TERM "$1"
  local status=0
  wait "$1" || status=$?
  [[ $status -eq 0 ]] || fail "process $1 ended with status $status"
}
# A start that must open a window of its own, with the files given.
start_alone() {
  "$@" >>"$log" 2>&1 &
  alone_pid=$!
  until_true 60 main_of "$alone_pid" || fail "no window of its own: $*"
}

write_config
make_tracks 3 30
mv "$music/t1.mp3" "$music/AC|DC.mp3"
mv "$music/t2.mp3" "$music/x|y.mp3"

# A "|" in a name: the first start adds the file, and so does a second
# start that hands it over.
start_app "$music/AC|DC.mp3"
until_true 60 in_session "$music/AC|DC.mp3" || fail "the first start lost \"AC|DC.mp3\": $(session_text)"
status=0
"$PROGRAM" "$music/x|y.mp3" >>"$log" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "the hand-off of \"x|y.mp3\" ended with status $status"
until_true 60 in_session "$music/x|y.mp3" || fail "the hand-off lost \"x|y.mp3\": $(session_text)"
focus_on "$(main_window)"
keys Home Return
until_true 60 title_is "Song 1" || fail "the \"|\" file did not play: $(ctl metadata title 2>&1)"
keys End Return
until_true 60 title_is "Song 2" || fail "the handed-over \"|\" file did not play"

# A running instance that does not answer (stopped): the next start opens
# its own window with its file and says why, once.
first=$app_pid
kill -STOP "$first"
start_alone "$PROGRAM" "$music/t3.mp3"
until_true 60 said "did not answer" || fail "the failed hand-off to a stopped instance was not told"
until_true 60 in_session "$music/t3.mp3" || fail "the start beside a stopped instance lost its file"
until_true 60 has_windows "$alone_pid" 2 || fail "no error window beside the stopped instance"
end_ok "$alone_pid"
(($(said_times "did not answer") == 1)) || fail "the failed hand-off was told more than once"
kill -CONT "$first"
stop_app

# Something else at the socket path: the first start says that later starts
# cannot reach it; a later start opens a window of its own with its file.
rm -f "$socket"
mkdir "$socket"
start_alone "$PROGRAM"
first=$alone_pid
until_true 60 said "is in the way and is not a socket" || fail "the blocked socket path was not told"
start_alone "$PROGRAM" "$music/t3.mp3"
until_true 60 said "could not be reached" || fail "the start beside a deaf instance said nothing"
until_true 60 in_session "$music/t3.mp3" || fail "the start beside a deaf instance lost its file"
end_ok "$alone_pid"
end_ok "$first"
rmdir "$socket"

# No session folder, and the fallback folder was made by someone else (or
# can be entered by others): a window of its own that says why.
mkdir -p "$win_work/tmp/velmar-$(id -u)"
chmod 0755 "$win_work/tmp/velmar-$(id -u)"
reason="can be entered by other users"
if [[ $(id -u) -eq 0 ]]; then
  chown 65534 "$win_work/tmp/velmar-0"
  reason="belongs to another user"
fi
in_session "$music/t3.mp3" && fail "the kept list still holds t3.mp3"
start_alone env -u XDG_RUNTIME_DIR TMPDIR="$win_work/tmp" "$PROGRAM" "$music/t3.mp3"
until_true 60 said "$reason" || fail "the foreign fallback folder was not told"
until_true 60 in_session "$music/t3.mp3" || fail "the start without a usable folder lost its file"
end_ok "$alone_pid"
(($(said_times "$reason") == 1)) || fail "the foreign fallback folder was told more than once"

# A settings folder that cannot be written, or cannot be made: the close
# says so once, in the error window, and the program ends when it is closed.
read_only_close() {
  local folder=$1 expect=$2
  : >"$log"
  rm -f "$data_folder"/session.*  # an empty list: the close asks nothing
  if [[ $(id -u) -eq 0 ]]; then
    # Permissions do not stop root: a read-only mount of the folder does.
    start_alone unshare -m bash -c 'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" "$1" && exec "$2"' \
      - "$folder" "$PROGRAM"
  else
    chmod 0555 "$folder"
    start_alone "$PROGRAM"
  fi
  focus_on "$(main_of "$alone_pid")"
  xdotool key --clearmodifiers alt+F4
  until_true 60 said "$expect" || fail "the lost settings were not told at the close ($expect)"
  until_true 60 has_windows "$alone_pid" 2 ||
    fail "no error window for the lost settings: $(for w in $(xdotool search --pid "$alone_pid"); do echo "$w $(xdotool getwindowname $w)"; done)"
  kill -0 "$alone_pid" || fail "the program ended before the error window was read"
  box=$(xdotool search --onlyvisible --pid "$alone_pid" | grep -vx "$(main_of "$alone_pid")" | head -n 1)
  focus_on "$box"
  xdotool key --clearmodifiers Escape
  status=0
  wait "$alone_pid" || status=$?
  [[ $status -eq 0 ]] || fail "the program ended with status $status after the settings error"
  (($(said_times "could not be kept") == 1)) || fail "the lost settings were told more than once"
  chmod 0755 "$folder"
}
read_only_close "$config_folder" "could not be kept in"
rm -rf "$config_folder" "$XDG_CONFIG_HOME/VELMAR"
read_only_close "$XDG_CONFIG_HOME" "the folder cannot be made"
echo "$win_name: passed"
