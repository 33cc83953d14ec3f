#!/usr/bin/env bash
# The npm packages the browser tests and benchmarks drive Firefox with
# (puppeteer-core, pinned by package-lock.json beside this script),
# installed by npm ci into FOLDER/node_modules: the sources keep no copy.
#   tests/web/install_packages.sh FOLDER [NPM]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
cp "$here/package.json" "$here/package-lock.json" "$1"
exec "${2:-npm}" ci --prefix "$1" --no-audit --no-fund --no-update-notifier --loglevel=error
