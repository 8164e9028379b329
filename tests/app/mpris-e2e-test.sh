#!/usr/bin/env bash
# The running program on a private session bus of its own (never the user's),
# driven by the desktop's own client, playerctl: play-pause, next, position
# and the metadata a panel shows reach the real player, which plays into the
# capture device; a bus that goes away leaves the program running.
set -euo pipefail
program=$1
work=$(mktemp -d)
bus_pid=""
app_pid=""
cleanup() {
  for p in "$app_pid" "$bus_pid"; do
    if [[ -n "$p" ]]; then kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "mpris-e2e-test: $*" >&2; exit 1; }

# Waits until a command succeeds, at most the given seconds (generous: the
# machine may be busy).
until_true() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

for v in XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME HOME; do
  mkdir -m 0700 -p "$work/$v"
  export "$v=$work/$v"
done
export QT_QPA_PLATFORM=offscreen

dbus-daemon --session --nofork --address="unix:path=$work/bus" --print-address=1 \
  >"$work/bus.address" 2>"$work/bus.log" &
bus_pid=$!
until_true 30 test -s "$work/bus.address" || fail "the private bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus.address")
export DBUS_SESSION_BUS_ADDRESS

# Two tagged tracks, long enough to seek in, on the paced capture device.
for t in 1 2; do
  sox -R -D -n -r 44100 -c 2 -b 16 "$work/t$t.wav" synth 40 sine $((300 * t)) vol 0.3
  lame --quiet -b 128 --tt "Song $t" --ta "The Band" --tl "The Album" "$work/t$t.wav" "$work/t$t.mp3"
done
folder="$XDG_CONFIG_HOME/VELMAR/VELMAR Audio Player"
mkdir -p "$folder"
printf '[Config]\nDevice=File capture\n' >"$folder/config.ini"

"$program" "$work/t1.mp3" "$work/t2.mp3" >"$work/app.log" 2>&1 &
app_pid=$!
ctl() { playerctl --player=velmar "$@"; }
status_is() { [[ "$(ctl status 2>/dev/null)" == "$1" ]]; }
title_is() { [[ "$(ctl metadata title 2>/dev/null)" == "$1" ]]; }
position_at_least() {
  local p
  p=$(ctl position 2>/dev/null) || return 1
  [[ ${p%%.*} -ge $1 ]]
}

until_true 60 status_is Stopped || fail "the program is not on the bus: $(cat "$work/app.log")"
[[ "$(ctl metadata --format '{{xesam:url}}' 2>/dev/null || true)" == "" ]] ||
  fail "a track before anything plays"

ctl play-pause
until_true 60 status_is Playing || fail "play-pause did not start playback"
until_true 30 title_is "Song 1" || fail "title: $(ctl metadata title 2>&1)"
[[ "$(ctl metadata artist)" == "The Band" ]] || fail "artist: $(ctl metadata artist 2>&1)"
[[ "$(ctl metadata album)" == "The Album" ]] || fail "album: $(ctl metadata album 2>&1)"
[[ "$(ctl metadata --format '{{xesam:url}}')" == "file://$work/t1.mp3" ]] ||
  fail "url: $(ctl metadata --format '{{xesam:url}}' 2>&1)"

ctl position 30
until_true 30 position_at_least 30 || fail "position 30 did not seek: $(ctl position 2>&1)"

ctl next
until_true 60 title_is "Song 2" || fail "next did not move on: $(ctl metadata title 2>&1)"
until_true 30 status_is Playing || fail "not playing after next"

ctl play-pause
until_true 30 status_is Paused || fail "play-pause did not pause"
ctl stop
until_true 30 status_is Stopped || fail "stop did not stop"

# What the commands did reached the capture device: runs were recorded.
capture="$XDG_DATA_HOME/VELMAR/VELMAR Audio Player/capture"
until_true 30 grep -q '^stop ' "$capture/capture.log" || fail "nothing was captured"

# The bus goes away: the program keeps running and still ends normally.
kill "$bus_pid"
wait "$bus_pid" 2>/dev/null || true
bus_pid=""
kill -0 "$app_pid" || fail "the program ended with the bus"
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=""
[[ $status -eq 0 ]] || fail "the program ended with status $status after the bus went away"
echo "mpris-e2e-test: passed"
