#!/usr/bin/env bash
# The save question on the real window: the title bar's close (Alt+F4 through
# the window manager) asks; Escape and the box's own close mean Cancel and
# the program runs on; No ends it at once with the device closed cleanly. A
# list that is exactly one playlist file given at start is not a change.
PROGRAM=$1
win_name=window-save-test
source "$(dirname "$0")/window-lib.sh"

windows_of_app() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | wc -l; }
question_open() { (($(windows_of_app) > 1)); }
question_closed() { ! question_open; }
box_window() { xdotool search --onlyvisible --pid "$app_pid" | grep -vx "$(main_window)" | head -n 1; }

write_config
make_tracks 2 30
start_app "$win_work"/music/t1.mp3 "$win_work"/music/t2.mp3
keys Home Return
until_true 60 status_is Playing || fail "Enter did not play"

# Escape on the question: Cancel.
keys alt+F4
until_true 60 question_open || fail "closing with a changed list did not ask"
keys Escape
until_true 30 question_closed || fail "Escape did not answer the question"
app_running || fail "Escape ended the program"
status_is Playing || fail "Escape stopped playback"

# The question's own close button (the window manager's close): Cancel.
keys alt+F4
until_true 60 question_open || fail "the second close did not ask"
box=$(box_window)
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
keys alt+F4
until_true 30 question_closed || fail "closing the question did not answer it"
app_running || fail "closing the question ended the program"

# No: the program ends, and the capture device was closed cleanly.
keys alt+F4
until_true 60 question_open || fail "the third close did not ask"
box=$(box_window)
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
start_ns=$(date +%s%N)
keys n
status=0
wait "$app_pid" || status=$?
end_ns=$(date +%s%N)
app_pid=""
[[ $status -eq 0 ]] || fail "the program ended with status $status after No"
echo "$win_name: exit after No took $(((end_ns - start_ns) / 1000000)) ms"
capture="$data_folder/capture"
grep -q '^stop ' "$capture/capture.log" || fail "the capture device was not closed: $(cat "$capture/capture.log")"

# One playlist file given at start is the list as loaded: Ctrl+O asks nothing.
cp "$data_folder/session.ppl" "$win_work/music/list.ppl"
start_app "$win_work/music/list.ppl"
keys ctrl+o
until_true 60 question_open || fail "Ctrl+O opened nothing"
name=$(xdotool getwindowname "$(box_window)")
[[ -n "$name" ]] || fail "Ctrl+O asked the save question for a list as it was loaded"
keys Escape
until_true 30 question_closed || fail "the file dialog stayed open"
stop_app
echo "$win_name: passed"
