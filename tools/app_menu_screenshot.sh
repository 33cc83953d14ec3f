#!/usr/bin/env bash
# A screenshot of the desktop entry in a real app menu, for the documents:
# the landscape package's files (unpacked, not installed) beside the
# machine's own entries, read by rofi's application launcher ("drun", which
# reads desktop entries and their icons as a desktop's menu does) on a
# screen of Xvfb's, searched for "land" as a user types it.
#   usage: tools/app_menu_screenshot.sh LANDSCAPE-DEB OUTPUT.png
#   (needs rofi, xvfb, x11-apps for xwd, netpbm and xdotool, from Debian)
set -euo pipefail
deb=$1
output=$2
for tool in rofi Xvfb xwd xwdtopnm pnmtopng xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (rofi xvfb x11-apps netpbm xdotool)" >&2; exit 1; }
done
work=$(mktemp -d)
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"

# A display number of its own: the first free one from 90.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 900x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=:$display
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

# The package's entries first, then the machine's; its own settings only.
export XDG_DATA_DIRS=$work/root/usr/share:/usr/share XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
rofi -show drun -show-icons -filter land -theme-str 'window { width: 640px; } listview { lines: 6; }' \
    -drun-display-format '{name} <span weight="light" size="small"><i>({generic})</i></span>' \
    >"$work/rofi.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdotool search --class rofi >/dev/null 2>&1 && break; sleep 0.1; done
# Its icons are drawn once the window is up; the screen around it is cut away.
sleep 1
xwd -root -silent | xwdtopnm 2>/dev/null | pnmcrop 2>/dev/null | pnmtopng >"$output"
echo "app menu screenshot: $output" >&2
