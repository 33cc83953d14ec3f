// The measuring half of bench/web.sh: node bench/web.js SITE RESULTS [LIGHTHOUSE]
// (RESULTS holds the floor that bench/lib.sh put there; LIGHTHOUSE is
// Lighthouse's cli/index.js, for the first visit's scores).
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { Browser } = require('../tests/web/browser.js');
const { rate, startSoundServer, Recording } = require('../tests/web/audio.js');
const { privateEnvironment } = require('../tests/web/environment.js');
const { inPage } = require('../tests/web/in_page.js');
const { stepsOf } = require('../tests/web/steps.js');
const { serve } = require('../tools/serve.js');
const { beat } = require('./beat.js');
const { firstVisit } = require('./first_visit.js');

const [site, results, lighthouseCli] = process.argv.slice(2);
const steps = 300;

// A write of a piece in a strace log (bench/lib.sh greps for the same).
const pieceWrite = new RegExp(fs.readFileSync(path.join(__dirname, 'piece_write.regex'), 'utf8').trim());

// The floor's piece writes from its strace -ttt log, in ms.
function floorTimes(trace) {
    return fs.readFileSync(trace, 'utf8').split('\n')
        .filter(line => pieceWrite.test(line))
        .map(line => parseFloat(line) * 1000);
}

(async () => {
    const env = privateEnvironment(results);
    const stopServer = await startSoundServer(env);
    const recording = new Recording(env);
    const server = await serve(site);
    const browser = await Browser.launch({ env });
    const page = await browser.newPage();
    const errors = await page.consoleErrors();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.until(`document.documentElement.dataset.show === 'ready'`);
    await page.eval(inPage('writes'));
    await page.eval(`document.getElementById('start').addEventListener('click',
        event => { window.clickedAt = event.timeStamp; }, { capture: true })`);
    await recording.until('the recording to start', a => a.length > 0, 0);

    // The floor on its own terminal, started with the show.
    const trace = path.join(results, 'floor.trace');
    const floor = spawn('script', ['-qec',
        `timeout ${steps / 10 + 3} strace -ttt -e trace=write -o ${trace} ${path.join(results, 'floor')}`,
        '/dev/null'], { stdio: 'ignore' });
    const clickedSample = recording.length;
    await page.click('#start');
    await new Promise(resolve => floor.on('exit', resolve));
    await page.until(`writes.length > ${steps + 20}`);

    const { writes, clickedAt } = await page.eval(`({ writes, clickedAt })`);
    const stepTimes = stepsOf(writes.filter(write => write.length > 0).map(write => write.at));
    const sound = recording.samples(clickedSample).findIndex(sample => Math.abs(sample) > 33);
    await browser.close();
    recording.stop();
    server.close();

    const web = beat(stepTimes, steps);
    const native = beat(floorTimes(trace), steps);
    const own = ['landscape.wasm', 'landscape.js', 'index.html', 'page.js', 'page.css'];
    const bytes = own.map(file => fs.readFileSync(path.join(site, file)));
    const weight = bytes.reduce((sum, b) => sum + b.length, 0);
    const compressed = bytes.reduce((sum, b) => sum + zlib.gzipSync(b, { level: 9 }).length, 0);
    const ms = value => `${value.toFixed(3)} ms`;
    console.log(`steps: ${web.count} periods in the browser, ${native.count} of the floor`);
    console.log(`step median: browser ${ms(web.median)}, floor ${ms(native.median)}, ` +
                `difference ${ms(web.median - native.median)} (target within 1 ms)`);
    console.log(`step p99: browser ${ms(web.p99)}, floor ${ms(native.p99)}`);
    console.log(`drift over ${steps} steps: browser ${ms(web.drift)}, floor ${ms(native.drift)}, ` +
                `ratio ${(web.drift / native.drift).toFixed(2)} (target within 1.5)`);
    console.log(`page weight: ${weight} bytes (${own.join(' + ')}), ${compressed} gzipped ` +
                `(target under 100 kB)`);
    console.log(`first piece: ${ms(stepTimes[0] - clickedAt)} after the click (target within 1 s)`);
    console.log(`page errors: ${errors.length === 0 ? 'none' : errors.join('; ')}`);
    console.log(`sound: ${sound < 0 ? 'none heard' : ms(sound / rate * 1000)} after the click`);

    await firstVisit({ site, results, env, lighthouseCli });
    stopServer();
})().catch(error => {
    console.error(error);
    process.exit(1);
});
