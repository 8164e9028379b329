#!/usr/bin/env bash
# The window under a real window manager: taller on request, never wider,
# and as tall again at the next start. Screenshots of the playing face at
# 1x and 1.5x go to the given folder for review.
PROGRAM=$1
shots=${2:-}
win_name=window-resize-test
source "$(dirname "$0")/window-lib.sh"

geometry() { xdotool getwindowgeometry --shell "$(main_window)" | grep "^$1=" | cut -d= -f2; }
height_is() { [[ "$(geometry HEIGHT)" == "$1" ]]; }
width_is() { [[ "$(geometry WIDTH)" == "$1" ]]; }

write_config
make_tracks 3 30
start_app "$win_work"/music/t{1,2,3}.mp3
width=$(geometry WIDTH)
height=$(geometry HEIGHT)
((width == 648)) || fail "the window is $width pixels wide, not the face's 648"

# Taller: the window manager lets it; wider: it keeps the face's width.
xdotool windowsize --sync "$(main_window)" 648 $((height + 240)) || true
until_true 30 height_is $((height + 240)) || fail "the window did not grow: $(geometry HEIGHT)"
xdotool windowsize "$(main_window)" 900 $((height + 300)) || true
until_true 30 height_is $((height + 300)) || fail "the window did not follow: $(geometry HEIGHT)"
width_is 648 || fail "the window became $(geometry WIDTH) pixels wide"
app_running || fail "the program ended while resized"
if [[ -n "$shots" ]]; then
  mkdir -p "$shots"
  keys Home Return
  until_true 60 status_is Playing || fail "Enter did not play"
  import -window "$(main_window)" "$shots/face-tall-1x.png"
fi
stop_app
grep -q "^Height=$((533 + 300))\$" "$config_folder/config.ini" ||
  fail "the height was not kept: $(cat "$config_folder/config.ini")"

# The next start is as tall, and the list is back.
start_app
until_true 30 height_is $((height + 300)) || fail "the next start is $(geometry HEIGHT) tall"
stop_app

# The playing face at the screen scales under review, at the designed height.
if [[ -n "$shots" ]]; then
  sed -i '/^Height=/d' "$config_folder/config.ini"
  for scale in 1 1.5; do
    QT_SCALE_FACTOR=$scale start_app "$win_work"/music/t1.mp3
    keys Home Return
    until_true 60 status_is Playing || fail "Enter did not play at scale $scale"
    import -window "$(main_window)" "$shots/face-${scale}x.png"
    [[ -s "$shots/face-${scale}x.png" ]] || fail "no screenshot at scale $scale"
    stop_app
  done
fi
echo "$win_name: passed"
