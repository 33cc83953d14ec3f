// A visitor's first time on the page, for bench/web.sh: a fresh browser (an
// empty cache) on the site as tools/serve.js serves it, on two networks, three
// runs each, and the medians: first paint, the program loaded, `ready` (the
// button enabled), the first sound after the button is pressed, and the
// bytes that came (by `ready`, by the first sound, in all). Then
// Lighthouse's mobile scores, three runs, medians.
// The network and the phone are Chromium's own emulation (DevTools protocol).
//
// On its own it compares sites, a run of each in turn (A, B, A, B, ...), so
// that a shared machine's load weighs on each alike:
//   node bench/first_visit.js RESULTS SITE [SITE...]
// (FIRST_VISIT_LIGHTHOUSE=0: without Lighthouse.)
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const { Browser } = require('../tests/web/browser.js');
const { rate, Recording } = require('../tests/web/audio.js');
const { sleep, until: untilTrue } = require('../tests/web/wait.js');
const { inPage } = require('../tests/web/in_page.js');
const { serve } = require('../tools/serve.js');

const runs = Number(process.env.FIRST_VISIT_RUNS || 3); // 1 for a quick look
const megabit = 1e6 / 8; // bytes per second
const phone = {
    width: 390, height: 844, deviceScaleFactor: 3, mobile: true,
    userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
               'Chrome/130.0.0.0 Mobile Safari/537.36',
};
const desktop = { width: 1024, height: 640, deviceScaleFactor: 1, mobile: false };
const profiles = [
    { name: 'slow 4G phone', latency: 150, down: 1.6 * megabit, up: 0.75 * megabit, cpu: 4, device: phone },
    { name: 'fast line', latency: 20, down: 40 * megabit, up: 40 * megabit, cpu: 1, device: desktop },
];

// Notes, in the page, when it turns ready.
const recordReady = inPage('ready_time');

// Polls gently (a throttled page has little time to spare); `seconds` only
// catches a hang.
const until = (page, expression, seconds) => untilTrue(page, expression, seconds, 100);

async function emulate(page, profile) {
    const { device } = profile;
    await page.send('Network.enable');
    await page.send('Network.emulateNetworkConditions', {
        offline: false, latency: profile.latency,
        downloadThroughput: profile.down, uploadThroughput: profile.up,
    });
    await page.send('Emulation.setCPUThrottlingRate', { rate: profile.cpu });
    await page.send('Emulation.setDeviceMetricsOverride', {
        width: device.width, height: device.height,
        deviceScaleFactor: device.deviceScaleFactor, mobile: device.mobile,
    });
    if (device.mobile) {
        await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
        await page.send('Emulation.setUserAgentOverride', { userAgent: device.userAgent, platform: 'Linux armv8l' });
    }
}

// One first visit: times in ms from the start of the navigation, and bytes.
async function visit(url, profile, env) {
    const browser = await Browser.launch({ env });
    const recording = new Recording(env);
    try {
        const page = await browser.newPage();
        await emulate(page, profile);
        let bytes = 0;
        browser.listeners.add(({ method, params, sessionId }) => {
            if (sessionId === page.sessionId && method === 'Network.loadingFinished')
                bytes += params.encodedDataLength;
        });
        await page.beforeLoad(recordReady);
        await recording.until('the recording to start', analysis => analysis.length > 0, 0);
        await page.send('Page.navigate', { url });
        await until(page, `window.readyAt !== undefined`, 300);
        const bytesByReady = bytes;
        const timing = await page.eval(`(() => {
            const paint = performance.getEntriesByType('paint');
            const program = performance.getEntriesByType('resource').find(r => r.name.endsWith('.wasm'));
            return {
                firstPaint: (paint.find(p => p.name === 'first-paint') || {}).startTime,
                firstContentfulPaint: (paint.find(p => p.name === 'first-contentful-paint') || {}).startTime,
                programLoaded: program && program.responseEnd,
                ready: window.readyAt,
                // What came when, kept in the results: where the time goes.
                resources: [['document', 0, 0, performance.getEntriesByType('navigation')[0].responseEnd]]
                    .concat(performance.getEntriesByType('resource').map(r => [r.name.replace(location.href, ''),
                        Math.round(r.startTime), r.encodedBodySize, Math.round(r.responseEnd)])),
            };
        })()`);
        const clicked = recording.length;
        await (profile.device.mobile ? page.tap('#start') : page.click('#start'));
        const heard = await recording.until('the first sound after the click',
                                            analysis => analysis.first >= 0, clicked, 120);
        const bytesBySound = bytes; // within the 50 ms the recording is polled at
        await sleep(2000); // what the page fetches once the show has begun
        return { ...timing, sound: heard.first / rate * 1000, bytesByReady, bytesBySound, bytes };
    } finally {
        recording.stop();
        await browser.close();
    }
}

// Lighthouse's mobile run (its defaults: a phone, simulated slow 4G), in its
// own Chromium; the scores out of 100. Run beside the server, which lives in
// this process: it must keep answering.
async function lighthouse(cli, url, env, results, run) {
    const report = path.join(results, `lighthouse-${run}.json`);
    const flags = '--headless --no-sandbox --disable-gpu --disable-background-networking ' +
                  '--disable-component-update --disable-sync --no-first-run';
    const child = spawn(process.execPath, [cli, url, '--quiet', '--output=json', `--output-path=${report}`,
        '--only-categories=performance,best-practices,accessibility,seo', `--chrome-flags=${flags}`],
    { env: { ...env, CHROME_PATH: '/usr/bin/chromium' }, stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    child.stderr.on('data', data => { errors += data; });
    const timer = setTimeout(() => child.kill(), 300000);
    const status = await new Promise(resolve => child.on('exit', resolve));
    clearTimeout(timer);
    if (status !== 0)
        throw new Error(`lighthouse failed (${status}): ${errors}`);
    const { categories, audits } = JSON.parse(fs.readFileSync(report, 'utf8'));
    const score = name => Math.round(categories[name].score * 100);
    return {
        performance: score('performance'), bestPractices: score('best-practices'),
        accessibility: score('accessibility'), seo: score('seo'),
        totalBlockingTime: audits['total-blocking-time'].numericValue,
        largestContentfulPaint: audits['largest-contentful-paint'].numericValue,
    };
}

const median = values => {
    const known = values.filter(value => value !== undefined).sort((a, b) => a - b);
    return known.length ? known[known.length >> 1] : undefined;
};
const medians = list => Object.fromEntries(Object.keys(list[0]).filter(key => !Array.isArray(list[0][key]))
    .map(key => [key, median(list.map(r => r[key]))]));
const seconds = ms => (ms === undefined ? '-' : `${(ms / 1000).toFixed(2)} s`);

// Measures, prints the table and keeps every run in RESULTS/first_visit.json.
// `env` reaches the sound server that the caller started. Given several
// sites, each run visits every one in turn.
async function firstVisit({ site, sites = [site], results, env, lighthouseCli }) {
    const servers = await Promise.all(sites.map(folder => serve(folder)));
    const urls = servers.map(server => `http://127.0.0.1:${server.address().port}/`);
    const all = sites.map(() => ({ load: [] }));
    const record = (i, name, figures) => { (all[i][name] = all[i][name] || []).push(figures); };
    try {
        for (let run = 0; run < runs; run++) {
            for (const [i, url] of urls.entries()) {
                all[i].load.push(fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0]);
                for (const profile of profiles)
                    record(i, profile.name, await visit(url, profile, env));
                if (lighthouseCli)
                    record(i, 'lighthouse', await lighthouse(lighthouseCli, url, env, results, `${i}-${run}`));
            }
        }
    } finally {
        servers.forEach(server => server.close());
    }
    fs.writeFileSync(path.join(results, 'first_visit.json'),
                     JSON.stringify(sites.map((folder, i) => ({ site: folder, ...all[i] })), null, 2));

    for (const [i, folder] of sites.entries()) {
        console.log(`first visit of ${folder}, empty cache, medians of ${runs} (load average ` +
                    `${all[i].load.join(', ')}; targets: ready within 1.5 s on the phone, 1 s on the ` +
                    `fast line, at most 600 kB by the tune's start):`);
        for (const profile of profiles) {
            const m = medians(all[i][profile.name]);
            console.log(`  ${profile.name}: first paint ${seconds(m.firstPaint)}, ` +
                        `first contentful paint ${seconds(m.firstContentfulPaint)}, ` +
                        `program loaded ${seconds(m.programLoaded)}, ready ${seconds(m.ready)}, ` +
                        `first sound ${seconds(m.sound)} after the click, ` +
                        `bytes ${m.bytesByReady} by ready, ${m.bytesBySound} by the first sound, ` +
                        `${m.bytes} in all`);
        }
        if (all[i].lighthouse) {
            const m = medians(all[i].lighthouse);
            console.log(`  Lighthouse 12 mobile: performance ${m.performance} (target 95), best practices ` +
                        `${m.bestPractices} (100), accessibility ${m.accessibility} (100), SEO ${m.seo} ` +
                        `(100); total blocking time ${seconds(m.totalBlockingTime)}, ` +
                        `largest contentful paint ${seconds(m.largestContentfulPaint)}`);
        }
    }
    return all;
}

module.exports = { firstVisit };

if (require.main === module) {
    const { startSoundServer } = require('../tests/web/audio.js');
    const { privateEnvironment } = require('../tests/web/environment.js');
    const [results, ...sites] = process.argv.slice(2);
    if (!sites.length) {
        console.error('usage: node bench/first_visit.js RESULTS SITE [SITE...]');
        process.exit(2);
    }
    fs.mkdirSync(results, { recursive: true });
    const cli = path.join(__dirname, '..', 'build', 'bench', 'node_modules', 'lighthouse', 'cli', 'index.js');
    const env = privateEnvironment(results);
    const stopServer = startSoundServer(env);
    const scored = fs.existsSync(cli) && process.env.FIRST_VISIT_LIGHTHOUSE !== '0';
    firstVisit({ sites, results, env, lighthouseCli: scored ? cli : undefined })
        .then(stopServer, error => {
            stopServer();
            console.error(error);
            process.exit(1);
        });
}
