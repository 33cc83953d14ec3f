#!/usr/bin/env bash
# With no sound card and no sound server, nothing plays and nothing is said.
source "$(dirname "$0")/lib.sh"

"$wavetool" write pcm16 0.5 440 44100 2 s.wav

play_show no-server
show_was_clean no-server

cat >"$HOME/.asoundrc" <<'ASOUNDRC'
pcm.!default { type hw; card 7 }
ASOUNDRC
play_show missing-card
show_was_clean missing-card

echo 'pcm.!default { type nonsense' >"$HOME/.asoundrc"
play_show broken-configuration
show_was_clean broken-configuration

finish
