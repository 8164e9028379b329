#!/usr/bin/env bash
# The list's keys at both ends of the list and in an empty list, pressed on
# the real window under a window manager: nothing happens at an end, and the
# program keeps running and keeps taking keys.
PROGRAM=$1
win_name=window-keys-test
source "$(dirname "$0")/window-lib.sh"

edge_keys=(Up Down Prior Next Home End ctrl+Home ctrl+End shift+Up shift+Down KP_Up KP_Down)

# Another window of ours opened: the keys before it were handled.
dialog_open() { (($(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | wc -l) > 1)); }
dialog_closed() { ! dialog_open; }
still_taking_keys() {
  keys ctrl+o
  until_true 60 dialog_open || fail "no dialog after the keys: the keys were lost ($1)"
  app_running || fail "the program ended ($1)"
  keys Escape
  until_true 30 dialog_closed || fail "the dialog stayed open ($1)"
}

write_config
start_app
keys "${edge_keys[@]}" Delete
still_taking_keys "empty list"
stop_app

# Three rows: at the first row and at the last, with the focus in the list;
# Enter then plays the row the keys left selected.
make_tracks 3 30
start_app "$win_work"/music/t{1,2,3}.mp3
keys Home "${edge_keys[@]:0:2}" Up Prior ctrl+Home KP_Up Home Up
app_running || fail "the program ended at the first row"
keys Return
until_true 60 title_is "Song 1" || fail "Enter after the first row's keys: $(ctl metadata title 2>&1)"
until_true 30 status_is Playing || fail "Enter did not play"
keys End Down Next ctrl+End KP_Down shift+Down End Down
app_running || fail "the program ended at the last row"
keys Return
until_true 60 title_is "Song 3" || fail "Enter after the last row's keys: $(ctl metadata title 2>&1)"
keys ctrl+period
until_true 30 status_is Stopped || fail "Ctrl+. did not stop"
stop_app
echo $win_name: passed
