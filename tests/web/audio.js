// Sound for the web page's tests and benchmark: a PulseAudio server of
// their own with a null sink, its recording, what a recording holds, and a
// test tone.
'use strict';
const { spawn, spawnSync } = require('child_process');
const path = require('path');

const soundServer = path.join(__dirname, '..', 'sound_server.sh');

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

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

// How long a recording sounds, at what pitch, and where its sound begins
// and ends; and the silence inside it, in 10 ms blocks, between the first
// sounding block and the last, whose peak is below a tenth of the blocks'
// median peak: how much in all, and the longest run of it.
function analyse(samples) {
    const floor = 33; // 0.001 of full scale
    let sounding = 0, crossings = 0, negative = false, first = -1, last = -1;
    for (let i = 0; i < samples.length; i++) {
        const sample = samples[i];
        if (Math.abs(sample) > floor) {
            sounding++;
            crossings += negative !== (sample < 0);
            negative = sample < 0;
            if (first < 0)
                first = i;
            last = i;
        }
    }
    const block = rate / 100;
    const peaks = [];
    for (let start = first; first >= 0 && start <= last; start += block) {
        let peak = 0;
        for (let i = start; i < Math.min(start + block, samples.length); i++)
            peak = Math.max(peak, Math.abs(samples[i]));
        peaks.push(peak);
    }
    const median = [...peaks].sort((a, b) => a - b)[peaks.length >> 1];
    let dropouts = 0, run = 0, longest = 0;
    for (const peak of peaks) {
        run = peak < median / 10 ? run + 1 : 0;
        dropouts += run > 0;
        longest = Math.max(longest, run);
    }
    const seconds = sounding / rate;
    return {
        seconds,
        pitch: seconds > 0 ? crossings / 2 / seconds : 0,
        first,
        last,
        length: samples.length,
        dropoutSeconds: dropouts / 100,
        longestDropoutSeconds: longest / 100,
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

module.exports = { rate, startSoundServer, Recording, analyse, tone };
