// A private home and runtime folder for a browser: it reaches no sound
// server unless a test or benchmark starts one there, and keeps no
// settings of the machine's user. Shared by the tests and the benchmarks.
'use strict';
const fs = require('fs');
const path = require('path');

// The environment with HOME and XDG_RUNTIME_DIR inside `folder`.
function privateEnvironment(folder) {
    const home = path.join(folder, 'home');
    const run = path.join(folder, 'run');
    fs.mkdirSync(home, { recursive: true });
    fs.mkdirSync(run, { recursive: true, mode: 0o700 });
    return { ...process.env, HOME: home, XDG_RUNTIME_DIR: run };
}

module.exports = { privateEnvironment };
