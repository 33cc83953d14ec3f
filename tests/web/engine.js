// The checks that matter, in one browser engine, in real time (only
// Chromium has virtual time, so a whole show takes its five minutes):
//   node engine.js SITE EXPECTED_SHOW ENGINE     (chromium, firefox, webkit)
// Ctrl-C and the stop control each end the show and its sound; then a
// whole show: nothing before the click, the states in order, the tune heard
// once at its pitch after the click, the golden bytes. Sound is recorded
// from a PulseAudio server of the test's own. Every check waits for the
// event itself; the fixed bounds only catch hangs, and the one bound on
// time, how soon the sound stops, is set by how soon it started in the same
// run in the same engine.
'use strict';
const {
    expectedShow, check, serveSite, privateEnvironment, recordAudioContexts, showState, run, cleanups,
    sleep, until, watchEngine, firstDifference, inPage,
} = require('./lib.js');
const { rate, startSoundServer, Recording, judge, figures, pilot, tone } = require('./audio.js');
const { launchEngine } = require('./drivers.js');

const engineName = process.argv[4];
// WebKit's WebDriver runs the test's scripts in the page as strings to
// evaluate, which the page's content security policy refuses; the copy of
// the page it is given allows that. Chromium and Firefox run them around the
// policy, on the page as it is.
const driverEvaluates = engineName === 'webkit';

// Loaded ahead of the page's own scripts: every value data-show takes, in
// order; every AudioContext the page makes; what was written by the time
// #start was clicked; and the pilot beside each sound (audio.js).
const recorder = `'use strict';
${inPage('show_states')}
${recordAudioContexts}
${pilot}`;

const seconds = samples => (samples / rate).toFixed(3);

run(async () => {
    console.log(`engine: ${engineName}` +
                (driverEvaluates ? ' (its driver evaluates strings: the page\'s policy allows it here)' : ''));
    const env = privateEnvironment();
    cleanups.push(await startSoundServer(env));
    const engine = await launchEngine(engineName, env);
    cleanups.push(() => engine.close());
    watchEngine(engine);

    // The page with `sound` as its s.wav, and its recording from before it
    // loads; returns once the page is ready.
    async function open(name, sound) {
        const url = await serveSite(name, sound, { before: recorder, driverEvaluates });
        const recording = new Recording(env);
        cleanups.push(() => recording.stop());
        await recording.until('the recording to start', a => a.length > 0, 0);
        const page = await engine.newPage();
        await page.goto(url);
        await until(page, `${showState} !== 'loading'`);
        return { page, recording };
    }

    // Starts the show; the recording's length at the click.
    async function start(page, recording) {
        const clicked = recording.length;
        await page.click('#start');
        await until(page, `${showState} !== 'ready'`);
        return clicked;
    }

    // How soon the sound starts after the click, in samples: the baseline
    // for how soon it must stop. The page plays a 30 s tone.
    let startLatency = null;

    // Ends the show with `how` mid-sound and checks that show and sound end.
    async function endMidSound(label, how, name) {
        const { page, recording } = await open(name, tone(30, 440));
        const clicked = await start(page, recording);
        const started = await recording.until(`${label}: the sound to start`,
                                              a => a.seconds >= 0.5, clicked);
        startLatency = Math.max(startLatency ?? 0, started.first);
        const control = await how(page);
        if (control === 'absent') {
            await page.close();
            recording.stop();
            return;
        }
        const pressed = recording.length;
        await until(page, `${showState} !== 'running'`, 60, 20);
        const ended = await page.eval(`({ states: showStates, text: window.landscapeText })`);
        check(`${label}: loading, ready, running, interrupted`,
              ended.states.join() === 'loading,ready,running,interrupted', ended.states.join());
        // A second of recording past the bound: the sound's end and any
        // late write.
        const bound = Math.max(rate / 2, 2 * startLatency);
        const after = await recording.until(`${label}: a second past the bound`,
                                            a => a.length >= bound + rate, pressed, bound / rate + 60);
        const lastSound = after.last < 0 ? 0 : after.last;
        console.log(`     ${label}: the sound went on for ${seconds(lastSound)} s; ` +
                    `it had started ${seconds(started.first)} s after the click`);
        check(`${label}: the sound stops (within ${seconds(bound)} s: 0.5 s, or twice its start)`,
              lastSound < bound);
        const text = await page.eval('window.landscapeText');
        check(`${label}: the start of the show written, nothing after it`,
              text === ended.text && text.length > 0 && expectedShow.startsWith(text),
              `${ended.text.length} bytes, then ${text.length}`);
        check(`${label}: every AudioContext closed`, await page.eval(
            `audioContexts.every(c => c.state === 'closed')`),
              await page.eval('JSON.stringify(audioContexts.map(c => c.state))'));
        check(`${label}: no error on the page`, page.errors().length === 0, page.errors().join('\n'));
        await page.close();
        recording.stop();
    }

    await endMidSound('Ctrl-C', page => page.ctrlC(), 'ctrl-c');
    await endMidSound('the stop control', async page => {
        if (!(await page.eval(`!!document.getElementById('stop')`))) {
            console.log('skip the stop control: this page has no #stop yet');
            return 'absent';
        }
        await page.click('#stop');
    }, 'stop');

    // The whole show, with a 1.5 s tone as its tune.
    const { page, recording } = await open('whole', tone(1.5, 440));
    check('whole show: loading, then ready', await page.eval(
        `JSON.stringify(showStates) === '["loading","ready"]'`),
          await page.eval('JSON.stringify(showStates)'));
    // How this engine differs, said for the record.
    const notes = await page.eval(`({
        userAgent: navigator.userAgent,
        audio: audioContexts.map(c => c.state + ' at ' + c.sampleRate + ' Hz, base latency ' + c.baseLatency),
    })`);
    console.log(`     ${notes.userAgent}`);
    console.log(`     AudioContext before the click: ${notes.audio.join('; ') || 'none'}`);
    // A key pressed and a second of sound recorded: still nothing.
    await page.eval(`document.querySelector('.xterm textarea')?.focus()`);
    await page.ctrlC();
    const waited = recording.length;
    await recording.until('a second before the click', a => a.length >= rate, waited);
    const clicked = await start(page, recording);
    const before = recording.samples(0).subarray(0, clicked).some(s => Math.abs(s) > 33);
    check('before the click: nothing written, no sound', await page.eval(
        `window.textAtClick === ''`) && !before);
    const heard = await recording.until('the tune to play out', a =>
        a.first >= 0 && a.length - a.last > 2 * rate * 1.6, clicked);
    recording.stop();
    console.log(`     the tune: ${figures(heard)}, from ${seconds(heard.first)} s after the click`);
    // Judged by the time its AudioContext played it: with three browsers
    // starting side by side, Firefox's output once stretched this tone
    // over 1.9 s and WebKit's GStreamer lost 0.4 s of it.
    for (const [what, holds] of judge(heard, 1.5, 440))
        check(`after the click, the tune: ${what}`, holds, figures(heard));
    const { started, cut } = await page.eval('({ started: window.soundSeconds, cut: window.soundsCut })');
    check('after the click, the tune: started once, all of it, and not cut short', started?.length === 1 &&
              Math.abs(started[0] / 1.5 - 1) <= 0.02 && cut === 0, JSON.stringify({ started, cut }));
    // Five real minutes; the bound only catches a hang.
    await until(page, `${showState} !== 'running'`, 1200, 1000);
    const states = await page.eval('JSON.stringify(showStates)');
    check('whole show: loading, ready, running, over', states === '["loading","ready","running","over"]',
          states);
    const text = await page.eval('window.landscapeText');
    check('whole show: the 29,797 bytes', text === expectedShow, firstDifference(text, expectedShow));
    check('whole show: every AudioContext closed', await page.eval(
        `audioContexts.every(c => c.state === 'closed')`));
    check('whole show: no error on the page', page.errors().length === 0, page.errors().join('\n'));
    await page.close();
});
