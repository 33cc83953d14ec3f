#!/usr/bin/env bash
# The web page against the floor (bench/floor.c), side by side in one run of
# 30 real seconds: 300 steps of the show in headless Chromium, and 300 of
# the floor on a pseudo-terminal under strace. Also the page's own weight,
# and how soon after the click the first piece and the sound come:
#   bench/web.sh [path/to/build/web]
# Targets: median step within 1 ms of the floor's, drift over the 300 steps
# within 1.5 x the floor's, page weight (.wasm + .js + page) under 100 kB,
# first piece within 1 s of the click.
source "$(dirname "$0")/lib.sh"
site=$(realpath "${1:-$root/build/web}")
cd "$results"
node "$bench/web.js" "$site" "$results" | tee summary.txt
# The beat in each engine beside that engine's own floor; Firefox is driven
# by the tests' pinned puppeteer-core.
"$root/tests/web/install_packages.sh" "$results/npm" >/dev/null
NODE_PATH="$results/npm/node_modules" node "$bench/web_beat.js" "$site" "$results" | tee -a summary.txt
