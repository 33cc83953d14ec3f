// Every script of the page and of its tests compiles as what it is, without
// a browser: the page's own (web/) and those the tests put in their pages
// (in-page/) as the browser's classic scripts, the tests', benchmarks' and
// tools' as Node's modules. An in-page script that does not compile would
// otherwise fail only inside a browser test, minutes in.
//   usage: node scripts.js
'use strict';
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { check, finish } = require('./checks.js');

const root = path.join(__dirname, '..', '..');
const scriptsIn = folder => fs.readdirSync(path.join(root, folder)).filter(name => name.endsWith('.js'))
    .map(name => path.join(folder, name));

// The build writes the service worker's version and files into it.
const asBuilt = text => text.replace("'@LANDSCAPE_SITE_VERSION@'", "'0'").replace('@LANDSCAPE_SITE_FILES@', '');

for (const file of [...scriptsIn('web'), ...scriptsIn('tests/web/in-page')]) {
    let error = '';
    try {
        new vm.Script(asBuilt(fs.readFileSync(path.join(root, file), 'utf8')), { filename: file });
    } catch (thrown) {
        error = thrown.stack;
    }
    check(`${file}: compiles as a page's script`, !error, error);
}
for (const file of [...scriptsIn('tests/web'), ...scriptsIn('bench'), ...scriptsIn('tools')]) {
    const compiled = spawnSync(process.execPath, ['--check', path.join(root, file)], { encoding: 'utf8' });
    check(`${file}: compiles as a Node module`, compiled.status === 0, compiled.stderr);
}
finish();
