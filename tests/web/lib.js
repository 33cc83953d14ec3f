// Shared by the web page's tests: the page served as a web host would
// serve it, a headless Chromium to open it in, and the checks' report.
//   usage: node TEST.js SITE EXPECTED_SHOW
// where SITE is the folder the web preset built (build/web).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser } = require('./browser.js');
const { check, finish } = require('./checks.js');
const environment = require('./environment.js');
const { serve } = require('../../tools/serve.js');

const [site, expectedShowFile] = process.argv.slice(2).map(file => path.resolve(file));
const expectedShow = fs.readFileSync(expectedShowFile, 'latin1');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'landscape-web-'));
const cleanups = [];
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));


// A copy of the site in a folder of its own, its files linked, with `sound`
// as its s.wav (bytes), or none (null); served on 127.0.0.1. With `before`,
// a script the page loads ahead of all its own (the test's own recorder,
// from the site's origin, as the page's content security policy asks).
// With `driverEvaluates`, that policy also lets the page evaluate strings:
// a WebDriver that runs its scripts that way (WebKit's) is refused otherwise.
// Returns the page's address.
async function serveSite(name, sound = undefined, { before = null, driverEvaluates = false } = {}) {
    const folder = path.join(work, name);
    fs.mkdirSync(folder);
    for (const file of fs.readdirSync(site)) {
        if ((file !== 's.wav' || sound === undefined) && (file !== 'index.html' || !before))
            fs.symlinkSync(path.join(site, file), path.join(folder, file));
    }
    if (sound)
        fs.writeFileSync(path.join(folder, 's.wav'), sound);
    if (before) {
        let page = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
        if (!/<head>/.test(page))
            throw new Error('index.html has no <head> to put the test\'s script in');
        page = page.replace('<head>', '<head>\n<script src="before-page.js"></script>');
        if (driverEvaluates) {
            if (!page.includes("script-src 'self'"))
                throw new Error('index.html has no script-src \'self\' to let the driver in');
            page = page.replace("script-src 'self'", "script-src 'self' 'unsafe-eval'");
        }
        fs.writeFileSync(path.join(folder, 'index.html'), page);
        fs.writeFileSync(path.join(folder, 'before-page.js'), before);
    }
    const server = await serve(folder);
    cleanups.push(() => server.close());
    return `http://127.0.0.1:${server.address().port}/`;
}

// A private home and runtime folder (see environment.js).
const privateEnvironment = () => environment.privateEnvironment(work);

async function launch(env) {
    const browser = await Browser.launch({ env });
    cleanups.push(() => browser.close());
    return browser;
}

// Records every AudioContext the page makes, in window.audioContexts.
const recordAudioContexts = `(() => {
    window.audioContexts = [];
    for (const name of ['AudioContext', 'webkitAudioContext']) {
        const Real = window[name];
        if (Real)
            window[name] = class extends Real {
                constructor(...options) { super(...options); window.audioContexts.push(this); }
            };
    }
})();`;

const showState = `document.documentElement.dataset.show`;

// Polls until the expression is true: every `everyMs`, since each look at
// a page costs a round trip to its browser; `seconds` only catches a hang.
async function until(page, expression, seconds = 120, everyMs = 50) {
    const deadline = Date.now() + seconds * 1000;
    while (!(await page.eval(expression))) {
        if (Date.now() > deadline)
            throw new Error(`still waiting after ${seconds} s for ${expression}`);
        await sleep(everyMs);
    }
}

// Runs the test body, reports, and ends with the verdict.
function run(body) {
    body().catch(error => {
        check('no error while testing', false, error.stack);
    }).then(async () => {
        for (const cleanup of cleanups.reverse())
            await cleanup();
        finish();
    });
}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

module.exports = {
    site, expectedShow, work, check, serveSite, privateEnvironment, launch,
    recordAudioContexts, showState, run, sleep, until, cleanups,
};
