# Shared plumbing of the whole-window tests, sourced by each of them: a
# private X server (Xvfb) with a real window manager (openbox), a private
# session bus (the program's desktop controls tell its play state), private
# folders, and helpers that start the real program, find its window and send
# it real keys through xdotool. Every wait polls for an event with a generous
# limit; nothing sleeps for a fixed time to let something happen.
set -euo pipefail

win_work=$(mktemp -d)
win_pids=()
app_pid=""
win_name=${win_name:-window-test}

win_cleanup() {
  local p
  if [[ -n "$app_pid" ]]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  for ((i = ${#win_pids[@]} - 1; i >= 0; i--)); do
    p=${win_pids[i]}
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$win_work"
}
trap win_cleanup EXIT

fail() {
  echo "$win_name: $*" >&2
  if [[ -f "$win_work/app.log" ]]; then
    echo "--- program output:" >&2
    cat "$win_work/app.log" >&2
  fi
  exit 1
}

# Waits until a command succeeds, at most the given seconds.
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
  mkdir -m 0700 -p "$win_work/$v"
  export "$v=$win_work/$v"
done
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
export QT_STYLE_OVERRIDE=Fusion
config_folder="$XDG_CONFIG_HOME/VELMAR/VELMAR Audio Player"
data_folder="$XDG_DATA_HOME/VELMAR/VELMAR Audio Player"
mkdir -p "$config_folder" "$data_folder"

# The X server picks a free display number itself and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$win_work/display" \
  >"$win_work/xvfb.log" 2>&1 &
win_pids+=($!)
until_true 60 test -s "$win_work/display" || fail "Xvfb did not start: $(cat "$win_work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$win_work/display")"

openbox --sm-disable >"$win_work/openbox.log" 2>&1 &
win_pids+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
until_true 60 wm_running || fail "openbox did not start: $(cat "$win_work/openbox.log")"

dbus-daemon --session --nofork --address="unix:path=$win_work/bus" --print-address=1 \
  >"$win_work/bus.address" 2>"$win_work/bus.log" &
win_pids+=($!)
until_true 30 test -s "$win_work/bus.address" || fail "the private bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$win_work/bus.address")
export DBUS_SESSION_BUS_ADDRESS

# Settings the program starts with: the paced capture device.
write_config() {
  printf '[Config]\nDevice=File capture\n%s' "${1:-}" >"$config_folder/config.ini"
}

# Tagged MP3 tracks "Song 1".."Song N" of the given seconds in $win_work/music.
make_tracks() {
  local count=$1 seconds=$2 t
  mkdir -p "$win_work/music"
  for ((t = 1; t <= count; t++)); do
    sox -R -D -n -r 44100 -c 2 -b 16 "$win_work/music/t$t.wav" synth "$seconds" sine $((200 + 50 * t)) vol 0.2
    lame --quiet -b 96 --tt "Song $t" --ta "The Band" "$win_work/music/t$t.wav" \
      "$win_work/music/t$t.mp3"
    rm "$win_work/music/t$t.wav"
  done
}

ctl() { playerctl --player=velmar "$@"; }
status_is() { [[ "$(ctl status 2>/dev/null)" == "$1" ]]; }
title_is() { [[ "$(ctl metadata title 2>/dev/null)" == "$1" ]]; }
app_running() { [[ -n "$app_pid" ]] && kill -0 "$app_pid" 2>/dev/null; }

# The main window's id, once the window manager shows it.
main_window() { xdotool search --onlyvisible --name '^(.* - )?VELMAR-AudioPlayer$' | head -n 1; }

# Starts the program with the given arguments and waits for its window, its
# focus and its place on the bus.
start_app() {
  "$PROGRAM" "$@" >>"$win_work/app.log" 2>&1 &
  app_pid=$!
  until_true 60 main_window || fail "no main window"
  win=$(main_window)
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
  until_true 30 focused_is_main || fail "the main window did not get the focus"
  until_true 60 status_is Stopped || fail "the program is not on the bus"
}
focused_is_main() { [[ "$(xdotool getwindowfocus)" == "$(main_window)" ]]; }

# Real key presses to the focused window.
keys() {
  app_running || fail "the program is gone before the keys $*"
  xdotool key --clearmodifiers --delay 20 "$@"
}

# Ends the program as a session would (SIGTERM closes the window) and checks
# that it ended well.
stop_app() {
  kill -TERM "$app_pid"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [[ $status -eq 0 ]] || fail "the program ended with status $status"
}
