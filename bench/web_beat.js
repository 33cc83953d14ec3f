// The beat of the page in each browser engine beside that engine's own
// floor: a bare loop of the same 100 ms waits (setTimeout, as the program's
// emscripten_sleep takes them) in a blank page of the same engine.
//   node bench/web_beat.js SITE RESULTS [ENGINE...]   (chromium firefox webkit)
// Each engine in turn, in real time: 300 steps of the floor, then 300 of the
// show. A step of the show is a run of changes of window.landscapeText, the
// automation contract, timed by a script loaded ahead of the page's own.
// Target: the median step within 1 ms of the floor's.
'use strict';
const fs = require('fs');
const path = require('path');
const { launchEngine, engineNames } = require('../tests/web/drivers.js');
const { until, poll } = require('../tests/web/wait.js');
const { startSoundServer } = require('../tests/web/audio.js');
const { privateEnvironment } = require('../tests/web/environment.js');
const { inPage } = require('../tests/web/in_page.js');
const { stepsOf } = require('../tests/web/steps.js');
const { serve } = require('../tools/serve.js');
const { beat } = require('./beat.js');

const [site, results, ...chosen] = process.argv.slice(2);
const siteFolder = path.resolve(site);
const steps = 300;

// The time (performance.now()) of each change of window.landscapeText's
// length, in window.changes: a step of the show is a run of them (steps.js).
const changeTimer = inPage('text_changes');

// The floor: the program's wait, bare.
const floorPage = `<!doctype html><meta charset="utf-8"><title>floor</title>
<script src="floor.js"></script>`;
const floorScript = `'use strict';
window.steps = [];
(function step() {
    steps.push(performance.now());
    if (steps.length <= ${steps})
        setTimeout(step, 100);
})();
`;

// The site, and the floor's page, each in a folder of its own under `work`.
function makeSites(work) {
    const show = path.join(work, 'show');
    const floor = path.join(work, 'floor');
    fs.rmSync(work, { recursive: true, force: true });
    fs.mkdirSync(show, { recursive: true });
    fs.mkdirSync(floor);
    for (const file of fs.readdirSync(siteFolder))
        if (file !== 'index.html')
            fs.symlinkSync(path.join(siteFolder, file), path.join(show, file));
    const page = fs.readFileSync(path.join(siteFolder, 'index.html'), 'utf8');
    fs.writeFileSync(path.join(show, 'index.html'),
                     page.replace('<head>', '<head>\n<script src="text-changes.js"></script>'));
    fs.writeFileSync(path.join(show, 'text-changes.js'), changeTimer);
    fs.writeFileSync(path.join(floor, 'index.html'), floorPage);
    fs.writeFileSync(path.join(floor, 'floor.js'), floorScript);
    return { show, floor };
}


// Polls every half second: the page is to be left alone to keep its beat.
const waitFor = (page, expression) => until(page, expression, 120, 500);

async function measure(name, env, urls) {
    const engine = await launchEngine(name, env);
    try {
        const floorPage = await engine.newPage();
        await floorPage.goto(urls.floor);
        await waitFor(floorPage, `steps.length > ${steps}`);
        const floor = beat(await floorPage.eval('steps'), steps);
        await floorPage.close();

        const showPage = await engine.newPage();
        await showPage.goto(urls.show);
        await waitFor(showPage, `document.documentElement.dataset.show === 'ready'`);
        await showPage.click('#start');
        const showSteps = await poll(async () => {
            const times = stepsOf(await showPage.eval('changes'));
            return times.length > steps && times;
        }, `${steps} steps of the show`, { seconds: 120, everyMs: 500 });
        const show = beat(showSteps, steps);
        await showPage.ctrlC();
        await showPage.close();
        return { floor, show };
    } finally {
        await engine.close();
    }
}

(async () => {
    const env = privateEnvironment(path.join(results, 'beat-environment'));
    const stopServer = startSoundServer(env);
    const folders = makeSites(path.join(results, 'beat'));
    const servers = [await serve(folders.show), await serve(folders.floor)];
    const [show, floor] = servers.map(server => `http://127.0.0.1:${server.address().port}/`);
    const ms = value => `${value.toFixed(3)} ms`;
    try {
        for (const name of chosen.length ? chosen : engineNames) {
            const { floor: f, show: s } = await measure(name, env, { show, floor });
            console.log(`beat in ${name}: median step ${ms(s.median)}, its floor ${ms(f.median)}, ` +
                        `difference ${ms(s.median - f.median)} (target within 1 ms); ` +
                        `mean ${ms(s.mean)} against ${ms(f.mean)}; p99 ${ms(s.p99)} against ` +
                        `${ms(f.p99)}; ${s.count} and ${f.count} periods`);
        }
    } finally {
        for (const server of servers)
            server.close();
        stopServer();
    }
})().catch(error => {
    console.error(error);
    process.exit(1);
});
