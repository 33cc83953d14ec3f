// Sound for the web page's tests and benchmark: a PulseAudio server of
// their own with a null sink, its recording, what a recording holds, and a
// test tone.
'use strict';
const { spawn, spawnSync } = require('child_process');
const path = require('path');

const soundServer = path.join(__dirname, '..', 'sound_server.sh');

const { sleep, poll } = require('./wait.js');
const { inPage } = require('./in_page.js');

const rate = 44100; // of the recording, one channel

// A PulseAudio server of our own with a null sink named "show"
// (tests/sound_server.sh), reached through the runtime folder of `env`.
// Returns what ends it.
function startSoundServer(env) {
    const log = path.join(env.XDG_RUNTIME_DIR, 'pulseaudio.log');
    const started = spawnSync(soundServer, ['start', log], { env, encoding: 'utf8' });
    if (started.status !== 0)
        throw new Error(`the sound server did not start: ${started.stderr}`);
    const pid = Number(started.stdout);
    return () => { try { process.kill(pid); } catch { /* already ended */ } };
}

// What reaches the sink, as it comes, with a short latency so that a
// sample's place in the recording tells when it was played.
class Recording {
    constructor(env) {
        this.chunks = [];
        this.length = 0; // samples so far
        this.process = spawn(soundServer, ['record', '--raw', '--format=s16le',
            `--rate=${rate}`, '--channels=1', '--latency-msec=10'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
        this.process.stdout.on('data', data => {
            this.chunks.push(data);
            this.length += data.length >> 1;
        });
    }

    stop() { this.process.kill(); }

    samples(from = 0) {
        const bytes = Buffer.concat(this.chunks);
        const all = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length >> 1);
        return all.subarray(from);
    }

    // Until `test(analysis)` holds for the sound since `from`; `seconds`
    // only catches a hang.
    until(description, test, from, seconds = 60) {
        return poll(() => {
            const analysis = analyse(this.samples(from));
            return test(analysis) && analysis;
        }, description, { seconds, everyMs: 50 });
    }
}

// The test's pilot: a quiet tone far above every sound the page plays, in
// the page's own AudioContext, from the first sound the page starts there
// until the last one would end if played whole (from its start, at its
// rate). It shares every stage from the page's audio thread to the sink,
// so where it is missing from the recording the machine dropped the page's
// audio (a starved audio thread, a late browser, a sink that drops late
// buffers), and where it sounds and the page's sound does not, the page
// made the gap or cut its sound short. A separate player would drop out
// at other moments. Nor can the recording tell a sound the page cut, its
// context closed with it, from one the machine lost: window.soundSeconds
// lists each sound's length as started, window.soundsCut counts those
// stopped, or whose context was closed, before their end.
const pilotHz = 15000;
const pilotLevel = 0.03; // of full scale
const pilot = `(${inPage('pilot')})(${pilotHz}, ${pilotLevel});\n`;

// The recording without the pilot: two second-order low-pass sections at
// 4 kHz (Butterworth), which leave the pilot below the floor of sound.
function withoutPilot(samples) {
    const out = Float32Array.from(samples);
    for (const q of [0.5412, 1.3066]) {
        const w = 2 * Math.PI * 4000 / rate, alpha = Math.sin(w) / (2 * q), c = Math.cos(w);
        const a0 = 1 + alpha;
        const b0 = (1 - c) / 2 / a0, b1 = (1 - c) / a0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
        let x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (let i = 0; i < out.length; i++) {
            const x = out[i];
            const y = b0 * x + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            out[i] = y;
        }
    }
    return out;
}

// The pilot's amplitude in samples[start, end) (Goertzel), as a fraction
// of its level.
function pilotIn(samples, start, end) {
    const k = 2 * Math.cos(2 * Math.PI * pilotHz / rate);
    let s1 = 0, s2 = 0;
    for (let i = start; i < end; i++) {
        const s = samples[i] + k * s1 - s2;
        s2 = s1; s1 = s;
    }
    const power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return 2 * Math.sqrt(Math.max(power, 0)) / (end - start) / (pilotLevel * 32768);
}

// How long a recording sounds (the pilot aside), its pitch (by the median
// time between upward crossings: the note heard longest, which no dropout
// or lost stretch moves), and where its sound begins and ends; and, in 10 ms
// blocks between the first sounding block and the last: the silence (peak
// below a thirtieth of the loud blocks', which a decaying note stays
// above), how much in all and the longest run of it; the dropouts, where
// the pilot is missing too (the machine's); the gaps, where the pilot
// sounds and the sound does not (the page's); and the time played, where
// the pilot sounds: the sound's length as its AudioContext played it,
// whatever the machine dropped in between.
function analyse(samples) {
    const floor = 33; // 0.001 of full scale
    const sound = withoutPilot(samples);
    let sounding = 0, first = -1, last = -1, rise = -1;
    const periods = [];
    for (let i = 0; i < sound.length; i++) {
        const sample = sound[i];
        if (Math.abs(sample) > floor) {
            sounding++;
            if (first < 0)
                first = i;
            last = i;
        }
        if (i > 0 && sound[i - 1] < 0 && sample >= 0 && Math.abs(sample - sound[i - 1]) > floor) {
            const at = i - sample / (sample - sound[i - 1]);
            if (rise >= 0)
                periods.push(at - rise);
            rise = at;
        }
    }
    periods.sort((a, b) => a - b);
    const period = periods[periods.length >> 1];
    const block = rate / 100;
    const blocks = [];
    for (let start = first; first >= 0 && start <= last; start += block) {
        const end = Math.min(start + block, sound.length);
        let peak = 0;
        for (let i = start; i < end; i++)
            peak = Math.max(peak, Math.abs(sound[i]));
        blocks.push({ peak, pilot: pilotIn(samples, start, end) >= 0.5 });
    }
    // The pilot after the sound's end: the part of it the page did not play.
    let tail = 0;
    for (let start = last + 1; first >= 0 && start + block <= samples.length; start += block)
        tail += pilotIn(samples, start, start + block) >= 0.5;
    const loud = blocks.map(b => b.peak).sort((a, b) => a - b)[Math.floor(blocks.length * 0.9)];
    let silent = 0, run = 0, longest = 0, dropouts = 0, gaps = 0, played = 0;
    for (const { peak, pilot } of blocks) {
        const quiet = peak < loud / 30;
        run = quiet ? run + 1 : 0;
        silent += quiet;
        longest = Math.max(longest, run);
        dropouts += quiet && !pilot;
        gaps += quiet && pilot;
        played += pilot;
    }
    return {
        seconds: sounding / rate,
        pitch: period ? rate / period : 0,
        first,
        last,
        length: samples.length,
        silentSeconds: silent / 100,
        longestSilenceSeconds: longest / 100,
        dropoutSeconds: dropouts / 100,
        gapSeconds: gaps / 100,
        playedSeconds: played / 100,
        tailSeconds: tail / 100,
    };
}

// A sound heard as it was meant to be, `seconds` long at `hz`: played once
// and whole, by its AudioContext's own account (the pilot): not past its
// length, and sounding until its end, however much of it the machine
// dropped on the way (a sound cut short, stopped early, or started past
// its beginning leaves the pilot sounding on alone); at its pitch (a rate
// read as 48 kHz for 44.1 kHz is 8.8 % off); and with little silence
// where the pilot sounds: a tenth of it and 0.1 s. Chromium on a starved
// machine leaves up to 0.05 s of that, its source late behind the pilot
// by as much; a page that plays its sound in pieces with gaps between
// them leaves more. Returns [check, holds] pairs.
function judge(a, seconds, hz) {
    return [
        ['heard once, whole', a.playedSeconds <= 1.1 * seconds && a.seconds <= 1.07 * seconds &&
            a.tailSeconds <= 0.03 + 0.02 * seconds],
        ['at its pitch', Math.abs(a.pitch / hz - 1) <= 0.045],
        ['no gap in it', a.gapSeconds <= 0.1 + 0.1 * seconds],
    ];
}

const figures = a => `${a.seconds.toFixed(3)} s sounding at ${a.pitch.toFixed(0)} Hz over ` +
    `${((a.last - a.first) / rate).toFixed(3)} s, played for ${a.playedSeconds.toFixed(2)} s ` +
    `(the pilot on alone after it ${a.tailSeconds.toFixed(2)} s); ` +
    `silent ${a.silentSeconds.toFixed(2)} s (the longest ${a.longestSilenceSeconds.toFixed(2)} s): ` +
    `${a.dropoutSeconds.toFixed(2)} s dropped by the machine, ${a.gapSeconds.toFixed(2)} s of gaps`;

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

module.exports = { rate, startSoundServer, Recording, analyse, judge, figures, pilot, tone };
