// The page as a phone lives with it, in one browser engine, in real time:
//   node phone.js SITE EXPECTED_SHOW ENGINE     (chromium, firefox, webkit)
// A whole show hidden twice (another tab in front, or the window
// minimised): once for two seconds in the middle of its tune, once for
// thirty seconds later on. Hidden, nothing is written and nothing is heard;
// back, the show and the tune carry on from where they were: the golden
// bytes, each once, and the tune heard once, whole. Then, through the
// page's own logic, what only an iPhone does: a context that iOS
// interrupted, whose clock stands still while it says it runs, and sound
// allowed again only in a tap: the page asks for one (#continue), and the
// tap brings the show and its tune back from the same point. Then the page
// left for another and come back to through the back-forward cache: kept
// whole and paused while away, it carries on, and its tune with it. And
// after one visit, with the network gone, the page plays from the service
// worker's cache. The phone's
// services are stubbed: the screen's wake lock and the audio session. And
// axe-core (npm) finds no accessibility fault on the page, ready, mid-show,
// paused and over; the line below the terminal speaks only when the show
// starts, pauses, carries on and ends.
'use strict';
const {
    expectedShow, check, serveSite, stopServing, privateEnvironment, recordAudioContexts, recordSoundsStarted,
    showState, run, cleanups, sleep, until, watchEngine, firstDifference, inPage,
} = require('./lib.js');
const { rate, startSoundServer, Recording, analyse, tone } = require('./audio.js');
const { launchEngine, hangBound } = require('./drivers.js');
const { axeFaults } = require('./accessibility.js');

const engineName = process.argv[4];
const driverEvaluates = engineName === 'webkit'; // see engine.js
// A change the page makes within a second on a quiet machine: seconds only
// catch a hang, and a starved browser answers a call in minutes.
const hang = hangBound / 1000;

// Until the page's own clock has passed the end of the last sound it
// started: a silence in the recording may be a starved machine's dropout
// (seen: over a second, at a load of 35 on two cores), not the sound's end.
const untilPlayedOut = page => until(page, `(() => {
    const sound = soundsStarted[soundsStarted.length - 1];
    return audioContexts[sound.context].currentTime > sound.at + sound.seconds - sound.offset;
})()`, hang);

// What is heard from `from` on, once the page's clock says its last sound
// has played out and the recording has had a second of silence since.
async function heardUntilPlayedOut(page, recording, from) {
    await untilPlayedOut(page);
    return recording.until('the tune to play out', a => a.first >= 0 && a.length - a.last > rate, from);
}

// A tune carried on after a return: heard, at its pitch, and never more
// than the `rest` of it that was left (a tune started again would be).
const carriedOn = (heard, rest) =>
    heard.seconds > 0.5 && heard.seconds < rest + 0.4 && heard.pitch > 420 && heard.pitch < 460;

// Loaded ahead of the page's own scripts: every AudioContext the page
// makes; every sound started; every write with the page's clock; the
// unload handlers asked for.
const recorder = `'use strict';
${recordAudioContexts}
${recordSoundsStarted}
${inPage('phone_events')}`;

// What an iPhone does, for the second show: the page's first context is
// interrupted while the page is hidden (its state says so, then says
// "running" with its clock standing still), and no context makes sound
// again outside a tap.
const iphone = inPage('iphone');

// The phone's services, stubbed: the screen's wake lock (which the browser
// lets go when the page is hidden; with refuseFirstScreenLock the first
// request is refused) and the audio session, each use of them logged in
// window.phone; AudioContext.prototype.resume logged there too.
const services = inPage('phone_services');

// For WebKit: an iPhone before iOS 16.4, with no audio session to ask.
const oldIphone = inPage('old_iphone');

const paused = `document.documentElement.dataset.paused`;
const words = `document.getElementById('status').textContent`;

async function accessible(page, label) {
    const faults = await axeFaults(page);
    check(`${label}: axe-core finds no accessibility fault`, faults.length === 0, faults.join('\n     '));
}

// Navigates the page by `how` (a statement in it) and waits until another
// document than the one it left has loaded `address` (a reload stays at
// the same address). The navigation starts once the call has answered: a
// call still running when its page goes gets no answer.
let navigations = 0;
async function navigate(page, how, address) {
    const leaving = ++navigations;
    await page.eval(`window.leftBy = ${leaving}; setTimeout(() => { ${how}; }, 0), true`);
    for (const deadline = Date.now() + 120000; ;) {
        const at = await page.eval(`window.leftBy !== ${leaving} && document.readyState === 'complete' &&
                                    location.href`)
            .catch(() => null); // the page changing under the call
        if (at === address)
            return;
        if (Date.now() > deadline)
            throw new Error(`still not at ${address} after 120 s`);
        await sleep(50);
    }
}

const figures = a => `${a.seconds.toFixed(2)} s sounding at ${a.pitch.toFixed(0)} Hz`;

// The whole show, its tune a 20 s tone: long enough that the page is
// hidden mid-tune even where hiding it takes a busy machine seconds.
async function wholeShowHiddenTwice({ engine, open, hide, startRecording }) {
    const tuneSeconds = 20;
    const { page, recording, clicked } = await open('whole', tone(tuneSeconds, 440));
    await accessible(page, 'mid-show');
    check('whole show: no unload handler', await page.eval(
        `unloadHandlers === 0 && window.onunload === null && window.onbeforeunload === null`));
    const started = await page.eval('phone');
    check('the Start tap: the screen kept on', started.locksHeld === 1, JSON.stringify(started));
    const session = started.log.indexOf('session playback');
    check('the Start tap: the page a player before its sound runs', session >= 0 &&
              session < started.log.indexOf('resume') &&
              await page.eval(`navigator.audioSession.type === 'playback'`), JSON.stringify(started));

    // Two seconds into the tune, hidden for two seconds.
    const sounding = await recording.until('two seconds of the tune', a => a.seconds >= 2, clicked);
    const hiddenAt = recording.length;
    const textAtHide = await hide(page, 'short hide');
    // The sound stops within 0.5 s of the pause, or twice the time it took
    // to start in the same run: the engine's own latency.
    const pausedAt = recording.length;
    const grace = Math.max(rate / 2, 2 * sounding.first);
    const tuneAtPause = await page.eval('audioContexts[0].currentTime');
    await sleep(2000);
    const shownAt = recording.length;
    const tuneAtReturn = await page.eval('audioContexts[0].currentTime');
    check('short hide: the tune\'s clock stood still while hidden', tuneAtReturn - tuneAtPause < 0.1,
          `${tuneAtPause} s, then ${tuneAtReturn} s`);
    check('short hide: the screen let go', await page.eval('phone.locksHeld === 0'));
    check('short hide: nothing written while hidden',
          await page.eval('window.landscapeText') === textAtHide);
    await page.show();
    await until(page, `${paused} === undefined`, hang);
    check('short hide: back, the show carries on', await page.eval(
        `${showState} === 'running' && !/paused/i.test(${words})`), await page.eval(words));
    await until(page, `window.landscapeText.length > ${textAtHide.length}`, hang);
    check('short hide: from the same byte', expectedShow.startsWith(await page.eval('window.landscapeText')));
    await until(page, 'phone.locksHeld > 0', hang);
    check('short hide: back, the screen kept on again', await page.eval('phone.locksHeld === 1'),
          await page.eval('JSON.stringify(phone)'));

    // The tune: silent while hidden (from half a second in: the sink's own
    // latency), and heard once, whole, at its pitch, from where it paused.
    await untilPlayedOut(page);
    const heard = await recording.until('the tune to play out', a =>
        a.last > shownAt - clicked && a.length - a.last > 2 * rate, clicked).catch(async error => {
        // What was heard, and what the page's audio was doing, for the record.
        const a = analyse(recording.samples(clicked));
        console.log(`     heard: ${figures(a)} from ${(a.first / rate).toFixed(2)} s to ` +
                    `${(a.last / rate).toFixed(2)} s of ${(a.length / rate).toFixed(2)} s recorded; ` +
                    `shown at ${((shownAt - clicked) / rate).toFixed(2)} s; the page: ` + await page.eval(
                        `JSON.stringify(audioContexts.map(c => [c.state, c.currentTime]).concat(soundsStarted))`));
        throw error;
    });
    const samples = recording.samples(clicked);
    const during = analyse(samples.subarray(pausedAt - clicked + grace, shownAt - clicked));
    const beforeHide = analyse(samples.subarray(0, hiddenAt - clicked));
    console.log(`     the tune: ${figures(heard)}; before the hide ${figures(beforeHide)}; ` +
                `while hidden ${during.seconds.toFixed(2)} s (from ${(grace / rate).toFixed(2)} s after ` +
                `the pause); it had started ${(sounding.first / rate).toFixed(2)} s after the click`);
    check('short hide: the tune silent while hidden', during.seconds < 0.05, figures(during));
    // Heard once: never more than the tone (a tune started again would
    // be), broken by the hide: heard before it and, as waited for above,
    // after the return. How much of it a busy machine dropped, at its
    // edges too, is reported, not judged (as in engine.js): where it
    // resumed is told by the clock above.
    check('short hide: the tune heard once, at its pitch, the hide in the middle',
          heard.seconds > tuneSeconds / 2 && heard.seconds < tuneSeconds + 0.4 &&
              heard.pitch > 420 && heard.pitch < 460 && beforeHide.seconds > 1,
          `${figures(heard)} over ${((heard.last - heard.first) / rate).toFixed(2)} s`);
    check('short hide: the tune started once, in one context', await page.eval(
        `soundsStarted.length === 1 && audioContexts.length === 1`),
          await page.eval('JSON.stringify(soundsStarted)'));

    // Thirty seconds hidden, later in the show.
    const textAtLongHide = await hide(page, 'long hide');
    await accessible(page, 'paused');
    await sleep(30000);
    check('long hide: nothing written in 30 s hidden',
          await page.eval('window.landscapeText') === textAtLongHide);
    await page.show();
    await until(page, `${paused} === undefined`, hang);
    await until(page, `window.landscapeText.length > ${textAtLongHide.length}`, hang);

    // The rest of the show, in real time; the bound only catches a hang.
    await until(page, `${showState} !== 'running'`, 1200, 1000);
    const text = await page.eval('window.landscapeText');
    check('whole show: over, the 29,797 bytes, each once', await page.eval(showState) === 'over' &&
              text === expectedShow, firstDifference(text, expectedShow));
    check('whole show: every AudioContext closed', await page.eval(
        `audioContexts.every(c => c.state === 'closed')`));
    check('whole show: over, the screen let go', await page.eval('phone.locksHeld === 0'),
          await page.eval('JSON.stringify(phone)'));
    await accessible(page, 'over');
    // Spoken: ready, then the start, each pause and carrying on (two
    // hides), the end.
    const spoken = await page.eval('statusWords');
    check('whole show: the status line speaks at the start, each pause and return, and the end',
          spoken.length === 1 + 1 + 2 * 2 + 1 && /over/.test(spoken[spoken.length - 1]),
          JSON.stringify(spoken));
    check('whole show: no error on the page', page.errors().length === 0, page.errors().join('\n'));
    await page.close();
    recording.stop();
}

// An iPhone's way, through the page's own logic.
async function iPhone({ engine, open, hide, startRecording }) {
    const old = engineName === 'webkit';
    const iphoneTune = 12;
    const { page, recording, clicked } = await open('iphone', tone(iphoneTune, 440),
        iphone + 'window.refuseFirstScreenLock = true;\n' + (old ? oldIphone : ''));
    check('iPhone: the screen lock refused, the show runs, a word says the screen may dim',
          await page.eval(`phone.locksHeld === 0 && /dim/.test(document.getElementById('loaded').textContent)`),
          await page.eval(`JSON.stringify(phone)`));
    if (old)
        check('iPhone without an audio session: a sound element plays from the Start tap',
              await page.eval('soundElementsPlayed > 0'));
    await recording.until('a second of the tune', a => a.seconds >= 1, clicked);
    const textAtHide = await hide(page, 'iPhone');
    // Where the tune had got to: its context's clock stands still from
    // the hide on, and the tune need not have started at its time 0.
    const pausedAt = await page.eval(
        'audioContexts[0].currentTime - soundsStarted[0].at + soundsStarted[0].offset');
    await sleep(500);
    await page.show();
    await until(page, `${paused} === 'continue'`, hang);
    await accessible(page, 'iPhone, Continue shown');
    check('iPhone: back, the page asks for a tap on Continue', await page.eval(
        `!document.getElementById('continue').hidden && /continue/i.test(${words})`),
          await page.eval(words));
    await sleep(1000);
    check('iPhone: nothing written until the tap',
          await page.eval('window.landscapeText') === textAtHide);
    const tappedAt = recording.length;
    await page.click('#continue');
    await until(page, `${paused} === undefined`, hang);
    await until(page, `window.landscapeText.length > ${textAtHide.length}`, hang);
    const resumed = await page.eval(`({ sounds: soundsStarted,
        states: audioContexts.map(c => c.state), hidden: document.getElementById('continue').hidden })`);
    await until(page, 'phone.locksHeld > 0', hang);
    check('iPhone: the tap carries on, the screen kept on, the word gone', await page.eval(
        `phone.locksHeld === 1 && document.getElementById('loaded').textContent === ''`));
    check('iPhone: the tap carries on, in a new context, the tune from where it paused',
          resumed.hidden && resumed.states.length === 2 && resumed.states[1] === 'running' &&
              resumed.sounds.length === 2 && resumed.sounds[1].context === 1 &&
              Math.abs(resumed.sounds[1].offset - pausedAt) < 0.5,
          JSON.stringify({ ...resumed, pausedAt }));
    const heard = await heardUntilPlayedOut(page, recording, tappedAt);
    // How much of it a busy machine drops is reported, not judged
    // (WebKit's new context sounded 3.2 s of 10.5 at a load of 45):
    // where it carried on from is told by the clock above.
    check('iPhone: the rest of the tune heard after the tap', carriedOn(heard, iphoneTune - pausedAt),
          `${figures(heard)}, paused at ${pausedAt.toFixed(2)} s`);
    await page.click('#stop');
    await until(page, `${showState} === 'interrupted'`, hang);
    check('iPhone: stopped, every AudioContext closed, the screen let go', await page.eval(
        `audioContexts.every(c => c.state === 'closed') && phone.locksHeld === 0`));
    check('iPhone: the start of the show written, in order',
          expectedShow.startsWith(await page.eval('window.landscapeText')));
    check('iPhone: no error on the page', page.errors().length === 0, page.errors().join('\n'));
    await page.close();
    recording.stop();
}

// Left for another page and come back to: the back-forward cache keeps
// the page whole, paused, and its return carries on.
async function backForwardCache({ engine, open, hide, startRecording }) {
    const awayTune = 12;
    const elsewhere = '<!doctype html><html lang="en"><title>Elsewhere</title><p>Elsewhere.</p></html>';
    const { page, recording, clicked, url } = await open('away', tone(awayTune, 440), '',
                                                         { 'elsewhere.html': elsewhere });
    await recording.until('a second of the tune', a => a.seconds >= 1, clicked);
    await navigate(page, `location.href = 'elsewhere.html'`, url + 'elsewhere.html');
    const leftAt = recording.length;
    await sleep(2000);
    const backAt = recording.length;
    await navigate(page, 'history.back()', url);
    await until(page, `pageEvents.some(event => event.type === 'pageshow' && event.persisted)`, hang);
    const [left, back] = await page.eval(`pageEvents.filter(event => event.persisted)`);
    check('back-forward cache: the page kept whole while away, and shown again as it was',
          left.type === 'pagehide' && back.type === 'pageshow', JSON.stringify([left, back]));
    check('back-forward cache: nothing written while away', back.written === left.written,
          JSON.stringify([left, back]));
    await until(page, `${paused} === undefined`, hang);
    await until(page, `window.landscapeText.length > ${left.written}`, hang);
    check('back-forward cache: back, the show carries on from the same byte',
          expectedShow.startsWith(await page.eval('window.landscapeText')));
    // The tune: silent while away (from half a second after leaving),
    // and carried on after the return, not started again: what is
    // heard after it is at most what was left of it.
    const before = analyse(recording.samples(clicked).subarray(0, leftAt - clicked));
    const away = analyse(recording.samples(leftAt + rate / 2).subarray(0, backAt - leftAt - rate / 2));
    const after = await heardUntilPlayedOut(page, recording, backAt);
    console.log(`     away: the tune ${figures(before)} before leaving, ${away.seconds.toFixed(2)} s ` +
                `while away, ${figures(after)} after the return`);
    check('back-forward cache: the tune silent while away', away.seconds < 0.05, figures(away));
    check('back-forward cache: the tune carries on after the return, from where it was',
          carriedOn(after, awayTune - before.seconds),
          `${figures(after)}, ${figures(before)} before leaving`);
    await page.click('#stop');
    await until(page, `${showState} === 'interrupted'`, hang);
    check('back-forward cache: stopped, every AudioContext closed, the screen let go', await page.eval(
        `audioContexts.every(c => c.state === 'closed') && phone.locksHeld === 0`));
    check('back-forward cache: no error on the page', page.errors().length === 0,
          page.errors().join('\n'));
    await page.close();
    recording.stop();
}

// No network after one visit: the page, its program and its tune from
// the service worker's cache (the site's own tune: the MP3 it keeps).
async function offline({ engine, open, hide, startRecording }) {
    const url = await serveSite('offline', undefined, { driverEvaluates });
    const page = await engine.newPage();
    await page.goto(url);
    await until(page, `${showState} === 'ready'`);
    await until(page, `Promise.race([navigator.serviceWorker.ready.then(() => true),
                                     new Promise(resolve => setTimeout(resolve, 1000, false))])`, 120);
    await stopServing(url);
    await navigate(page, 'location.reload()', url);
    await until(page, `${showState} === 'ready'`);
    check('offline: after one visit, with no network, a reload makes the page ready, from the worker',
          await page.eval('Boolean(navigator.serviceWorker.controller)'));
    const recording = await startRecording();
    const clicked = recording.length;
    await page.click('#start');
    await until(page, 'window.landscapeText.length >= 300', 60);
    check('offline: the show plays, from its first byte',
          expectedShow.startsWith(await page.eval('window.landscapeText')));
    const heard = await recording.until('a second of the tune', a => a.seconds >= 1, clicked);
    check('offline: its tune heard', heard.seconds >= 1, figures(heard));
    await page.click('#stop');
    check('offline: no error on the page', page.errors().length === 0, page.errors().join('\n'));
    await page.close();
    recording.stop();
}

run(async () => {
    console.log(`engine: ${engineName}`);
    const env = privateEnvironment();
    cleanups.push(await startSoundServer(env));
    const engine = await launchEngine(engineName, env);
    cleanups.push(() => engine.close());
    watchEngine(engine);

    // What reaches the sound server, from now until the test ends.
    async function startRecording() {
        const recording = new Recording(env);
        cleanups.push(() => recording.stop());
        await recording.until('the recording to start', a => a.length > 0, 0);
        return recording;
    }

    async function open(name, sound, extra = '', files = {}) {
        const url = await serveSite(name, sound, { before: recorder + extra + services, driverEvaluates, files });
        const recording = await startRecording();
        const page = await engine.newPage();
        await page.goto(url);
        await until(page, `${showState} === 'ready'`);
        const clicked = recording.length;
        await page.click('#start');
        await until(page, `${showState} === 'running'`);
        return { page, recording, clicked, url };
    }

    // Hides the page until it is paused; returns what had been written.
    async function hide(page, label) {
        await page.hide();
        await until(page, `${paused} === 'hidden'`, hang);
        const state = await page.eval(`({ text: window.landscapeText, words: ${words} })`);
        check(`${label}: hidden, the page says it is paused`, /paused/i.test(state.words), state.words);
        return state.text;
    }

    const parts = { engine, open, hide, startRecording };
    for (const behaviour of [wholeShowHiddenTwice, iPhone, backForwardCache, offline])
        await behaviour(parts);
});
