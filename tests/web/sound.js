// The page's sound, in real time: headless Chromium plays into a PulseAudio
// server of the test's own, whose null sink is recorded. Each check waits
// for the sound itself; the fixed bounds only catch hangs.
'use strict';
const {
    expectedShow, check, serveSite, privateEnvironment, launch, recordAudioContexts, recordSoundsStarted,
    showState, run, cleanups, inPage,
} = require('./lib.js');
const { rate, startSoundServer, Recording, analyse, judge, figures, pilot, tone } = require('./audio.js');

// When each sound the page plays was decoded, and when the show was
// clicked: in the page's own clock.
const decodeTimes = inPage('decode_times');

run(async () => {
    const env = privateEnvironment();
    cleanups.push(await startSoundServer(env));
    const browser = await launch(env);

    // Opens the page with `sound` as its s.wav (null: none, undefined: the
    // site's own tune), starts the show with a click and returns the page,
    // its recording and the recording's length at the click.
    async function startShow(name, sound) {
        const url = await serveSite(name, sound);
        const recording = new Recording(env);
        cleanups.push(() => recording.stop());
        const page = await browser.newPage();
        await page.beforeLoad(recordAudioContexts);
        await page.beforeLoad(pilot);
        await page.beforeLoad(decodeTimes);
        await page.goto(url);
        await page.until(`${showState} === 'ready'`);
        await recording.until('the recording to start', a => a.length > 0, 0);
        const clicked = recording.length;
        await page.click('#start');
        return { page, recording, clicked };
    }

    async function interrupt(page) {
        await page.ctrlC();
        await page.until(`${showState} === 'interrupted'`);
        await page.close();
    }

    // A short tone dropped into the site as its s.wav, then the built-in
    // chime where s.wav is missing or is no sound: each heard once, whole,
    // at its pitch; then the show goes on, and the page lets its audio go.
    const delays = []; // from the click to the sound, of each short sound
    const shortSounds = [
        { name: 'tone', sound: tone(1.5, 440), seconds: 1.5, pitch: 440 },
        { name: 'no s.wav', sound: null, seconds: 0.5, pitch: 1760 },
        { name: 'not a sound', sound: Buffer.from('RIFF\x24\0\0\0WAVEjunk'.repeat(40)),
          seconds: 0.5, pitch: 1760 },
    ];
    for (const { name, sound, seconds, pitch } of shortSounds) {
        const { page, recording, clicked } = await startShow(name.replace(/\W/g, '-'), sound);
        // Played, then silence for longer than the sound: no repeat.
        const heard = await recording.until(`${name} to play out`, a =>
            a.first >= 0 && a.length - a.last > 2.2 * rate * seconds, clicked);
        console.log(`     ${name}: ${figures(heard)}; sound ${(heard.first / rate).toFixed(3)} s after the click`);
        // The chime's pitch is its longer note's, A6.
        for (const [what, holds] of judge(heard, seconds, pitch))
            check(`${name}: ${what}`, holds);
        const { started, cut } = await page.eval('({ started: window.soundSeconds, cut: window.soundsCut })');
        check(`${name}: started once, all of it, and not cut short`, started?.length === 1 &&
                  Math.abs(started[0] / seconds - 1) <= 0.02 && cut === 0, JSON.stringify({ started, cut }));
        check(`${name}: the show goes on`, await page.eval(`${showState}`) === 'running');
        await page.until(`audioContexts.every(c => c.state === 'closed')`);
        check(`${name}: the audio let go once it has played`, await page.eval(
            `${showState} === 'running' && audioContexts.length > 0`));
        delays.push(heard.first / rate);
        await interrupt(page);
        recording.stop();
    }

    // The site's tune, its rest held back until its first seconds have
    // played out (a line slower than the tune): the page keeps its audio,
    // and once the rest has come the whole tune carries on from where the
    // show has got to, heard again.
    {
        const url = await serveSite('late-rest');
        const recording = new Recording(env);
        cleanups.push(() => recording.stop());
        const page = await browser.newPage();
        await page.beforeLoad(recordAudioContexts);
        await page.beforeLoad(recordSoundsStarted);
        await page.send('Fetch.enable', { patterns: [{ urlPattern: '*/s.mp3' }] });
        const firstAsked = page.event('Fetch.requestPaused');
        await page.send('Page.navigate', { url });
        const first = await firstAsked;
        const restAsked = page.event('Fetch.requestPaused');
        await page.send('Fetch.continueRequest', { requestId: first.requestId });
        await page.until(`${showState} === 'ready'`);
        await recording.until('the recording to start', a => a.length > 0, 0);
        const clicked = recording.length;
        await page.click('#start');
        const rest = await restAsked;
        const firstSeconds = (await page.until('soundsStarted.length === 1'), await page.eval('soundsStarted[0]'));
        await page.until(`audioContexts[0].currentTime > ${firstSeconds.at + firstSeconds.seconds + 0.5}`, 60);
        const kept = await page.eval(`audioContexts.length === 1 && audioContexts[0].state === 'running'`);
        const released = recording.length;
        await page.send('Fetch.continueRequest', { requestId: rest.requestId });
        await page.until('soundsStarted.length === 2');
        const heard = await recording.until('the tune again once its rest has come', a => a.seconds >= 1, released);
        const [start, whole] = await page.eval('soundsStarted');
        const before = analyse(recording.samples(clicked).subarray(0, released - clicked));
        check('the tune\'s rest late: its first seconds heard, the audio kept while it comes',
              kept && before.seconds > 1, figures(before));
        check('the tune\'s rest late: the whole tune from where the show has got to, heard',
              whole.seconds > 30 && whole.offset > start.seconds &&
                  Math.abs(whole.offset - (whole.at - start.at)) < 0.01 && heard.seconds >= 1,
              JSON.stringify({ start, whole }));
        await interrupt(page);
        recording.stop();
    }

    // A long sound cut off: a long tone by Ctrl-C, and the site's own tune
    // (its MP3) by the Stop button, once it has been heard, decoded before
    // the click.
    const longSounds = [
        { how: 'Ctrl-C', sound: tone(30, 440), stop: page => page.ctrlC() },
        { how: 'Stop', sound: undefined, stop: page => page.click('#stop') },
    ];
    for (const { how, sound, stop } of longSounds) {
        const { page, recording, clicked } = await startShow(`long-${how}`, sound);
        const heard = await recording.until('a second of the long sound', a => a.seconds >= 1, clicked);
        if (sound === undefined) {
            const delay = heard.first / rate;
            console.log(`     the site's tune: sound ${delay.toFixed(3)} s after the click`);
            // Heard from the click: decoded while the page loaded, not after
            // the click (how soon it is heard is the machine's).
            const { clickedAt, decodedAt } = await page.eval(
                `({ clickedAt: window.clickedAt, decodedAt: playedDecodedAt[0] })`);
            check(`the site's tune: decoded before the click`,
                  typeof decodedAt === 'number' && decodedAt < clickedAt,
                  `decoded at ${decodedAt} ms, the click at ${clickedAt} ms`);
            // The site's manifest names the MP3: the WAVE is not fetched.
            check(`the site's tune: its MP3, not the WAVE`, await page.eval(
                `(entries => entries.some(e => e.name.endsWith('/s.mp3') && e.encodedBodySize > 0) &&
                             !entries.some(e => e.name.endsWith('/s.wav') && e.encodedBodySize > 0))(
                    performance.getEntriesByType('resource'))`));
        }
        const pressed = recording.length;
        await stop(page);
        await page.until(`${showState} === 'interrupted'`);
        const textBefore = await page.eval('window.landscapeText');
        // How soon a sound starts after the click bounds how soon it must
        // stop: both wait on the same browser and machine. A second of
        // recording past the bound shows the sound's end.
        const bound = Math.max(0.5, 2 * Math.max(...delays, heard.first / rate));
        const after = await recording.until(`a second past the bound after ${how}`,
                                            a => a.length >= (bound + 1) * rate, pressed, bound + 60);
        const lastSound = after.last < 0 ? 0 : after.last / rate;
        console.log(`     ${how}: the sound went on for ${lastSound.toFixed(3)} s`);
        check(`${how}: the sound stops (within ${bound.toFixed(3)} s: 0.5 s, or twice its start)`,
              lastSound < bound);
        const textAfter = await page.eval('window.landscapeText');
        check(`${how}: nothing written after it`, textAfter === textBefore &&
                  expectedShow.startsWith(textAfter) && textAfter.length > 0);
        await page.close();
        recording.stop();
    }
});
