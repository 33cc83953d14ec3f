// The page's sound, in real time: headless Chromium plays into a PulseAudio
// server of the test's own, whose null sink is recorded. Each check waits
// for the sound itself; the fixed bounds only catch hangs.
'use strict';
const { spawn, spawnSync } = require('child_process');
const {
    expectedShow, check, serveSite, privateEnvironment, launch, showState, run, sleep, cleanups,
} = require('./lib.js');

const rate = 44100; // of the recording, one channel

// A PulseAudio server with a null sink named "show", reached through the
// runtime folder of `env`. Without rewinds, no sound is partly lost to the
// sink's monitor.
async function startSoundServer(env) {
    const server = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1',
        '--load=module-native-protocol-unix auth-anonymous=1',
        '--load=module-null-sink sink_name=show norewinds=1'], { env, stdio: 'ignore' });
    cleanups.push(() => server.kill());
    const deadline = Date.now() + 60000;
    while (spawnSync('pactl', ['info'], { env, stdio: 'ignore' }).status !== 0) {
        if (Date.now() > deadline)
            throw new Error('the sound server did not start');
        await sleep(100);
    }
}

// What reaches the sink, as it comes, with a short latency so that a
// sample's place in the recording tells when it was played.
class Recording {
    constructor(env) {
        this.chunks = [];
        this.length = 0; // samples so far
        this.process = spawn('parec', ['-d', 'show.monitor', '--raw', '--format=s16le',
            `--rate=${rate}`, '--channels=1', '--latency-msec=10'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
        this.process.stdout.on('data', data => {
            this.chunks.push(data);
            this.length += data.length >> 1;
        });
        cleanups.push(() => this.stop());
    }

    stop() { this.process.kill(); }

    samples(from = 0) {
        const bytes = Buffer.concat(this.chunks);
        const all = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length >> 1);
        return all.subarray(from);
    }

    // Until `test(analysis)` holds for the sound since `from`; `seconds`
    // only catches a hang.
    async until(description, test, from, seconds = 60) {
        const deadline = Date.now() + seconds * 1000;
        while (!test(analyse(this.samples(from)))) {
            if (Date.now() > deadline)
                throw new Error(`still waiting after ${seconds} s for ${description}`);
            await sleep(50);
        }
        return analyse(this.samples(from));
    }
}

// How long a recording sounds, at what pitch, where its sound begins and
// ends, and how much silence falls inside it: 10 ms blocks, between the
// first sounding block and the last, whose peak is below a tenth of the
// blocks' median peak.
function analyse(samples) {
    const floor = 33; // 0.001 of full scale
    let sounding = 0, crossings = 0, negative = false, first = -1, last = -1;
    samples.forEach((sample, i) => {
        if (Math.abs(sample) > floor) {
            sounding++;
            crossings += negative !== (sample < 0);
            negative = sample < 0;
            if (first < 0)
                first = i;
            last = i;
        }
    });
    const block = rate / 100;
    const peaks = [];
    for (let start = first; first >= 0 && start <= last; start += block)
        peaks.push(Math.max(...Array.from(samples.subarray(start, start + block), Math.abs)));
    const median = [...peaks].sort((a, b) => a - b)[peaks.length >> 1];
    const seconds = sounding / rate;
    return {
        seconds,
        pitch: seconds > 0 ? crossings / 2 / seconds : 0,
        first,
        last,
        length: samples.length,
        dropoutSeconds: peaks.filter(peak => peak < median / 10).length / 100,
    };
}

// A WAVE file: 16-bit stereo at 44.1 kHz, a sine at half of full scale.
function tone(seconds, hz) {
    const frames = Math.round(seconds * 44100);
    const wave = Buffer.alloc(44 + frames * 4);
    wave.write('RIFF', 0);
    wave.writeUInt32LE(36 + frames * 4, 4);
    wave.write('WAVEfmt ', 8);
    wave.writeUInt32LE(16, 16);
    wave.writeUInt16LE(1, 20); // PCM
    wave.writeUInt16LE(2, 22);
    wave.writeUInt32LE(44100, 24);
    wave.writeUInt32LE(44100 * 4, 28);
    wave.writeUInt16LE(4, 32);
    wave.writeUInt16LE(16, 34);
    wave.write('data', 36);
    wave.writeUInt32LE(frames * 4, 40);
    for (let i = 0; i < frames; i++) {
        const sample = Math.round(16384 * Math.sin(2 * Math.PI * hz * i / 44100));
        wave.writeInt16LE(sample, 44 + 4 * i);
        wave.writeInt16LE(sample, 46 + 4 * i);
    }
    return wave;
}

const within = (value, low, high) => value >= low && value <= high;
const figures = a => `${a.seconds.toFixed(3)} s sounding at ${a.pitch.toFixed(0)} Hz, ` +
    `${a.dropoutSeconds.toFixed(2)} s of dropouts`;

run(async () => {
    const env = privateEnvironment();
    await startSoundServer(env);
    const browser = await launch(env);

    // Opens the page with `sound` as its s.wav (null: none), starts the
    // show with a click and returns the page, its recording and the
    // recording's length at the click.
    async function startShow(name, sound) {
        const url = await serveSite(name, sound);
        const recording = new Recording(env);
        const page = await browser.newPage();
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

    // A short tone, then the built-in chime where s.wav is missing or is no
    // sound: each heard once, whole, at its pitch; then the show goes on.
    const shortSounds = [
        { name: 'tone', sound: tone(1.5, 440), seconds: [1.4, 1.6], pitch: [420, 460] },
        { name: 'no s.wav', sound: null, seconds: [0.4, 0.7], pitch: [1300, 1800] },
        { name: 'not a sound', sound: Buffer.from('RIFF\x24\0\0\0WAVEjunk'.repeat(40)),
          seconds: [0.4, 0.7], pitch: [1300, 1800] },
    ];
    for (const { name, sound, seconds, pitch } of shortSounds) {
        const { page, recording, clicked } = await startShow(name.replace(/\W/g, '-'), sound);
        // Played, then silence for longer than the sound: no repeat.
        const heard = await recording.until(`${name} to play out`, a =>
            a.first >= 0 && a.length - a.last > 2 * rate * seconds[1], clicked);
        console.log(`     ${name}: ${figures(heard)}; sound ${(heard.first / rate).toFixed(3)} s after the click`);
        check(`${name}: heard once, whole`, within(heard.seconds, ...seconds));
        check(`${name}: at its pitch`, within(heard.pitch, ...pitch));
        // A few milliseconds now and then on a busy machine; a player that
        // stalls or plays only parts of the sound loses far more.
        check(`${name}: few dropouts`, heard.dropoutSeconds <= 0.1 * seconds[0]);
        check(`${name}: the show goes on`, await page.eval(`${showState}`) === 'running');
        await interrupt(page);
        recording.stop();
    }

    // A long sound cut off by Ctrl-C.
    {
        const { page, recording, clicked } = await startShow('long', tone(30, 440));
        await recording.until('a second of the long sound', a => a.seconds >= 1, clicked);
        const textBefore = await page.eval('window.landscapeText');
        const pressed = recording.length;
        await page.ctrlC();
        const after = await recording.until('a second after Ctrl-C', a => a.length >= rate, pressed);
        const lastSound = after.last < 0 ? 0 : after.last / rate;
        console.log(`     Ctrl-C: the sound went on for ${lastSound.toFixed(3)} s`);
        check('Ctrl-C: the sound stops within 0.5 s', lastSound < 0.5);
        const textAfter = await page.eval('window.landscapeText');
        check('Ctrl-C: nothing written after it', textAfter === textBefore &&
                  expectedShow.startsWith(textAfter) && textAfter.length > 0);
        check('Ctrl-C: interrupted', await page.eval(showState) === 'interrupted');
        await page.close();
        recording.stop();
    }
});
