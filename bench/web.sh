#!/usr/bin/env bash
# The web page against the floor (bench/floor.c), side by side in one run of
# 30 real seconds: 300 steps of the show in headless Chromium, and 300 of
# the floor on a pseudo-terminal under strace. Also the page's own weight,
# and how soon after the click the first piece and the sound come:
#   bench/web.sh [path/to/build/web]
# Targets: median step within 1 ms of the floor's, drift over the 300 steps
# within 1.5 x the floor's, page weight (.wasm + .js + page) under 100 kB,
# first piece within 1 s of the click. Then a visitor's first time on the
# page (bench/first_visit.js): first paint, ready and the first sound on a
# phone's slow 4G and on a fast line, bytes, and Lighthouse's mobile scores.
# Targets: ready within 1.5 s on the phone and 1 s on the fast line, at most
# 600 kB by the tune's start; Lighthouse performance 95, best practices,
# accessibility and SEO 100. (bench/first_visit.js on its own compares
# builds of the page, a run of each in turn.)
source "$(dirname "$0")/lib.sh"
site=$(realpath "${1:-$root/build/web}")
cd "$results"
# Lighthouse, at the version bench/package-lock.json pins, in build/bench.
modules="$root/build/bench"
if ! cmp -s "$bench/package-lock.json" "$modules/package-lock.json"; then
    mkdir -p "$modules"
    cp "$bench/package.json" "$bench/package-lock.json" "$modules"
    npm ci --prefix "$modules" --no-audit --no-fund --no-update-notifier --loglevel=error ||
        { rm -f "$modules/package-lock.json"; exit 1; }
fi
node "$bench/web.js" "$site" "$results" "$modules/node_modules/lighthouse/cli/index.js" | tee summary.txt
# The beat in each engine beside that engine's own floor; Firefox is driven
# by the tests' pinned puppeteer-core.
"$root/tests/web/install_packages.sh" "$results/npm" >/dev/null
NODE_PATH="$results/npm/node_modules" node "$bench/web_beat.js" "$site" "$results" | tee -a summary.txt
