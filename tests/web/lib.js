// Shared by the web page's tests: the page served as a web host would
// serve it, a headless Chromium to open it in, and the checks' report.
//   usage: node TEST.js SITE EXPECTED_SHOW
// where SITE is the folder the web preset built (build/web).
'use strict';
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser, Hang } = require('./browser.js');
const { sleep, until: untilTrue } = require('./wait.js');
const { check, finish, failed } = require('./checks.js');
const environment = require('./environment.js');
const { inPage } = require('./in_page.js');
const { serve } = require('../../tools/serve.js');

const [site, expectedShowFile] = process.argv.slice(2).map(file => path.resolve(file));
const expectedShow = fs.readFileSync(expectedShowFile, 'latin1');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'landscape-web-'));
const cleanups = [];
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));


// A copy of the site in a folder of its own, its files linked, with `sound`
// as its s.wav (bytes), or none (null), its manifest of its tune written
// again as a publisher does (docs/web.md); served on 127.0.0.1. With `before`,
// a script the page loads ahead of all its own (the test's own recorder,
// from the site's origin, as the page's content security policy asks).
// With `driverEvaluates`, that policy also lets the page evaluate strings:
// a WebDriver that runs its scripts that way (WebKit's) is refused otherwise.
// `files` ({ name: text }) are written beside the site's own.
// Returns the page's address; stopServing(address) is the network gone.
const servers = new Map(); // address -> its server
async function serveSite(name, sound = undefined, { before = null, driverEvaluates = false, files = {} } = {}) {
    const folder = path.join(work, name);
    const ownPage = Boolean(before || driverEvaluates);
    fs.mkdirSync(folder);
    const ownTune = sound !== undefined;
    for (const file of fs.readdirSync(site)) {
        if ((!ownTune || !tuneFiles.includes(file)) && (file !== 'index.html' || !ownPage))
            fs.symlinkSync(path.join(site, file), path.join(folder, file));
    }
    if (sound)
        fs.writeFileSync(path.join(folder, 's.wav'), sound);
    if (ownTune)
        nameTune(folder, sound ? 's.wav' : '');
    if (ownPage) {
        let page = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
        if (before) {
            if (!/<head>/.test(page))
                throw new Error('index.html has no <head> to put the test\'s script in');
            page = page.replace('<head>', '<head>\n<script src="before-page.js"></script>');
            fs.writeFileSync(path.join(folder, 'before-page.js'), before);
        }
        if (driverEvaluates) {
            if (!page.includes("script-src 'self'"))
                throw new Error('index.html has no script-src \'self\' to let the driver in');
            page = page.replace("script-src 'self'", "script-src 'self' 'unsafe-eval'");
        }
        fs.writeFileSync(path.join(folder, 'index.html'), page);
    }
    for (const [file, text] of Object.entries(files))
        fs.writeFileSync(path.join(folder, file), text);
    const server = await serve(folder);
    cleanups.push(() => server.listening && stopServing(address));
    const address = `http://127.0.0.1:${server.address().port}/`;
    servers.set(address, server);
    return address;
}

// The site's WAVE, and its manifest, which names the file the page plays.
const tuneFiles = ['s.wav', 'tune.json'];
// A site's tune.json written again, naming `tune` (a file of the site, or ''
// for none), as docs/web.md has a publisher do it.
function nameTune(folder, tune) {
    const written = spawnSync('cmake', [`-DSITE=${folder}`, `-DTUNE=${tune}`, '-P',
        path.join(__dirname, '..', '..', 'cmake', 'WebTune.cmake')], { encoding: 'utf8' });
    if (written.status !== 0)
        throw new Error(`cmake/WebTune.cmake: ${written.stderr}`);
}

// A server closed, and every connection to it: the network gone.
function closeServer(server) {
    return new Promise(resolve => {
        server.close(resolve);
        server.closeAllConnections();
    });
}
// The server of serveSite's `address` closed (closeServer).
const stopServing = address => closeServer(servers.get(address));

// A private home and runtime folder (see environment.js).
const privateEnvironment = () => environment.privateEnvironment(work);

async function launch(env) {
    const browser = await Browser.launch({ env });
    cleanups.push(() => browser.close());
    return browser;
}

// Records every AudioContext the page makes, in window.audioContexts.
const recordAudioContexts = inPage('audio_contexts');
// Every sound the page starts, in window.soundsStarted (in-page/sounds_started.js).
const recordSoundsStarted = inPage('sounds_started');

const showState = `document.documentElement.dataset.show`;

// How a text differs from the one expected (the show's bytes, say), for a
// check's detail.
function firstDifference(text, expected) {
    let i = 0;
    while (i < text.length && text[i] === expected[i])
        i++;
    return `${text.length} bytes against ${expected.length}, first difference at byte ${i}`;
}

// Polls until the page's expression is true; `seconds` only catches a hang.
const until = (page, expression, seconds = 120, everyMs = 50) => untilTrue(page, expression, seconds, everyMs);

// What a test prints when its body fails: functions returning text.
const diagnoses = [];
// Faults of a browser, not of the page: functions that name the fault an
// error shows, or return ''.
const browserFaults = [
    // Chromium (156) hung, now and then, in one run of web.show in fifteen
    // on a busy machine; a page that hangs every time still fails, after
    // five runs.
    error => error instanceof Hang ? `Chromium hung: ${Hang.stopped[error.stopped]}` : '',
];
// The status of a test whose browser hung before any check failed:
// tests/web/again.sh runs it again, with a new browser, up to five runs.
const browserHung = 75;

// What an engine (drivers.js) tells of its faults, for run() to report.
function watchEngine(engine) {
    if (engine.diagnosis)
        diagnoses.push(engine.diagnosis);
    if (engine.hung)
        browserFaults.push(engine.hung);
}

// Runs the test body, reports, and ends with the verdict.
function run(body) {
    let hung = false;
    body().catch(error => {
        const fault = browserFaults.map(named => named(error)).find(Boolean);
        hung = Boolean(fault) && failed() === 0;
        if (hung)
            console.log(`     known browser fault, not the page's: ${fault}\n     ${error.message.replace(/\n/g, '\n     ')}`);
        else
            check('no error while testing', false, error.stack);
        for (const diagnosis of diagnoses)
            console.log(diagnosis());
    }).then(async () => {
        for (const cleanup of cleanups.reverse())
            await cleanup();
        if (hung)
            process.exit(browserHung);
        finish();
    });
}

module.exports = {
    site, expectedShow, work, check, serveSite, stopServing, closeServer, privateEnvironment, launch,
    recordAudioContexts, recordSoundsStarted, showState, run, sleep, until, cleanups, diagnoses,
    watchEngine, firstDifference, inPage,
};
