// The page's sound, in real time: headless Chromium plays into a PulseAudio
// server of the test's own, whose null sink is recorded. Each check waits
// for the sound itself; the fixed bounds only catch hangs.
'use strict';
const {
    expectedShow, check, serveSite, privateEnvironment, launch, recordAudioContexts, showState, run,
    cleanups,
} = require('./lib.js');
const { rate, startSoundServer, Recording, judge, figures, pilot, tone } = require('./audio.js');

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
        { name: 'no s.wav', sound: null, seconds: 0.5, pitch: 1600 },
        { name: 'not a sound', sound: Buffer.from('RIFF\x24\0\0\0WAVEjunk'.repeat(40)),
          seconds: 0.5, pitch: 1600 },
    ];
    for (const { name, sound, seconds, pitch } of shortSounds) {
        const { page, recording, clicked } = await startShow(name.replace(/\W/g, '-'), sound);
        // Played, then silence for longer than the sound: no repeat.
        const heard = await recording.until(`${name} to play out`, a =>
            a.first >= 0 && a.length - a.last > 2.2 * rate * seconds, clicked);
        console.log(`     ${name}: ${figures(heard)}; sound ${(heard.first / rate).toFixed(3)} s after the click`);
        // The chime's two notes, E6 then the longer A6, average to 1.6 kHz
        // by their crossings.
        for (const [what, holds] of judge(heard, seconds, pitch))
            check(`${name}: ${what}`, holds);
        check(`${name}: the show goes on`, await page.eval(`${showState}`) === 'running');
        await page.until(`audioContexts.every(c => c.state === 'closed')`);
        check(`${name}: the audio let go once it has played`, await page.eval(
            `${showState} === 'running' && audioContexts.length > 0`));
        delays.push(heard.first / rate);
        await interrupt(page);
        recording.stop();
    }

    // A long sound cut off: a long tone by Ctrl-C, and the site's own tune
    // (its MP3) by the Stop button, once it has been heard from the click
    // as soon as the short sounds were.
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
            // The first sound of a browser comes later than the rest (its
            // audio device is opened): the median is theirs once open.
            const usual = [...delays].sort((a, b) => a - b)[delays.length >> 1];
            check(`the site's tune: heard from the click, as soon as the short sounds`,
                  delay <= usual + 0.5, `${delay} s against ${delays}`);
            // The page asks for s.wav's length only (HEAD): it has no body.
            check(`the site's tune: its MP3, not the WAVE`, await page.eval(
                `(entries => entries.some(e => e.name.endsWith('/s.mp3') && e.encodedBodySize > 0) &&
                             !entries.some(e => e.name.endsWith('/s.wav') && e.encodedBodySize > 0))(
                    performance.getEntriesByType('resource'))`));
        }
        const pressed = recording.length;
        await stop(page);
        await page.until(`${showState} === 'interrupted'`);
        const textBefore = await page.eval('window.landscapeText');
        const after = await recording.until(`a second after ${how}`, a => a.length >= rate, pressed);
        const lastSound = after.last < 0 ? 0 : after.last / rate;
        console.log(`     ${how}: the sound went on for ${lastSound.toFixed(3)} s`);
        check(`${how}: the sound stops within 0.5 s`, lastSound < 0.5);
        const textAfter = await page.eval('window.landscapeText');
        check(`${how}: nothing written after it`, textAfter === textBefore &&
                  expectedShow.startsWith(textAfter) && textAfter.length > 0);
        await page.close();
        recording.stop();
    }
});
