#!/usr/bin/env bash
# File names that are not UTF-8, on the real program under a window manager:
# one named on the command line and a folder of such names handed to the
# running window are listed, shown with a replacement character and played
# into the capture device from their own bytes.
PROGRAM=$1
win_name=window-bytenames-test
source "$(dirname "$0")/window-lib.sh"

music="$win_work/music"
capture="$data_folder/capture"
log="$win_work/app.log"

url_is() { [[ "$(ctl metadata xesam:url 2>/dev/null)" == "$1" ]]; }
stops() { grep -c '^stop ' "$capture/capture.log" 2>/dev/null || true; }
stopped_times() { (($(stops) >= $1)); }
main_title_has() { xdotool getwindowname "$(main_window)" | grep -qF -- "$1"; }

write_config
mkdir -p "$music"
first=$music/$'caf\xe9.wav'
folder=$music/$'d\xff'
second=$folder/$'t\xfe.wav'
mkdir "$folder"
sox -R -D -n -r 44100 -c 2 -b 16 "$first" synth 1 sine 300 vol 0.2
sox -R -D -n -r 44100 -c 2 -b 16 "$second" synth 1 sine 500 vol 0.2

# The first start names the file; it is listed and plays.
start_app "$first"
keys Home Return
until_true 60 url_is "file://$music/caf%E9.wav" ||
  fail "the command line's file did not play: $(ctl metadata xesam:url 2>&1)"
until_true 60 main_title_has $'caf\xef\xbf\xbd' || fail "the title does not show the name: $(xdotool getwindowname "$(main_window)")"
until_true 60 stopped_times 1 || fail "nothing reached the capture device: $(cat "$capture/capture.log" 2>&1)"
until_true 60 status_is Stopped || fail "the track did not end"

# A second start hands over a folder whose name and file are not UTF-8.
status=0
"$PROGRAM" "$folder" >>"$log" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "the hand-off ended with status $status"
keys End Return
until_true 60 url_is "file://$music/d%FF/t%FE.wav" ||
  fail "the handed-over file did not play: $(ctl metadata xesam:url 2>&1)"
until_true 60 stopped_times 2 || fail "the handed-over file reached no capture: $(cat "$capture/capture.log")"
until_true 60 status_is Stopped || fail "the handed-over track did not end"

# Every run carried the track's frames, and nothing was refused.
while read -r word frames; do
  [[ $word == stop ]] || continue
  ((frames >= 44100)) || fail "a run held $frames frames: $(cat "$capture/capture.log")"
done <"$capture/capture.log"
if grep -qiF "can't open" "$log"; then fail "a file was refused"; fi
stop_app
echo "$win_name: passed"
