// The page's loading, started before anything else, while the terminal's
// script is still on its way: the program's WebAssembly and the tune,
// fetched side by side, their bytes counted as they come, each compiled or
// decoded as soon as it is here, and the page tells how many of their bytes
// have come. page.js takes them from window.landscapeLoading.
'use strict';
// Every byte the program writes, for scripts: there from the very start.
window.landscapeText = '';

window.landscapeLoading = (() => {
    const downloads = new Map(); // file -> { received, total }
    // Bytes so far and in all, of every file fetched here.
    const progress = () => {
        let received = 0, total = 0;
        for (const download of downloads.values()) {
            received += download.received;
            total += Math.max(download.total, download.received);
        }
        return { received, total };
    };
    // Told below the terminal while the page loads, from the first bytes
    // on: the terminal's script may still be on its way.
    const showProgress = () => {
        const loaded = document.getElementById('loaded');
        if (loaded && document.documentElement.dataset.show === 'loading') {
            const { received, total } = progress();
            const kB = bytes => Math.round(bytes / 1000);
            loaded.textContent = `${kB(received)} of ${kB(total)} kB`;
        }
    };
    document.addEventListener('DOMContentLoaded', showProgress);
    // The body of a response, counting its bytes as they come. The total is
    // known where the server says it and sends the bytes as they are.
    const readCounting = async (file, response) => {
        const length = Number(response.headers.get('Content-Length'));
        const total = response.headers.get('Content-Encoding') ? 0 : length || 0;
        const download = { received: 0, total: total || (downloads.get(file) || {}).total || 0 };
        downloads.set(file, download);
        if (!response.body)
            return response.arrayBuffer();
        const chunks = [];
        for (const reader = response.body.getReader();;) {
            const { done, value } = await reader.read();
            if (done)
                break;
            chunks.push(value);
            download.received += value.length;
            showProgress();
        }
        const bytes = new Uint8Array(download.received);
        let at = 0;
        for (const chunk of chunks) {
            bytes.set(chunk, at);
            at += chunk.length;
        }
        return bytes.buffer;
    };
    const fetchBytes = file => fetch(file).then(response => response.ok
        ? readCounting(file, response) : Promise.reject(new Error(`${file}: ${response.status}`)));

    // Sounds are decoded by an offline context, which opens no audio device,
    // at the rate they were made at where that is known: resampling them
    // here would take longer than decoding them.
    const DecodingContext = window.OfflineAudioContext || window.webkitOfflineAudioContext;
    const canDecode = Boolean(DecodingContext) &&
                      Boolean(window.AudioContext || window.webkitAudioContext);
    const decodeBytes = (bytes, rate = 44100) => new Promise((resolve, reject) =>
        new DecodingContext(1, 1, rate).decodeAudioData(bytes, resolve, reject));

    // The tune the site was built with comes as its WAVE and, much smaller,
    // compressed (tune.json tells which, at what rate, and the WAVE's
    // length). The compressed one is played only while s.wav is the one it
    // was made from: a site that has another s.wav plays that, and one with
    // none plays the chime. A browser that cannot decode the compressed one
    // decodes the WAVE.
    const siteTune = fetch('tune.json').then(response => response.ok ? response.json() : null)
        .catch(() => null);
    // The compressed tune's length counts in the progress from the start.
    siteTune.then(tune => {
        if (tune && tune.compressedBytes > 0 && !downloads.has(tune.compressed))
            downloads.set(tune.compressed, { received: 0, total: tune.compressedBytes });
    });
    const sameAsSiteTune = (tune, name, wave) =>
        Boolean(tune && tune.wave === name && tune.compressed &&
                !wave.headers.get('Content-Encoding') &&
                Number(wave.headers.get('Content-Length')) === tune.waveBytes);
    const loadSound = async name => {
        const [wave, tune] = await Promise.all([
            fetch(name, { method: 'HEAD' }).catch(() => null), siteTune]);
        const compressed = wave && wave.ok && sameAsSiteTune(tune, name, wave);
        if (tune && !compressed) // not to come: out of the progress
            downloads.delete(tune.compressed);
        if (!wave || !wave.ok)
            return null;
        if (compressed) {
            const buffer = await fetchBytes(tune.compressed)
                .then(bytes => decodeBytes(bytes, tune.rate)).catch(() => null);
            if (buffer)
                return buffer;
        }
        return fetchBytes(name).then(bytes => decodeBytes(bytes)).catch(() => null);
    };
    const sounds = new Map(); // sound name -> promise of an AudioBuffer, or null
    const sound = name => {
        if (!sounds.has(name))
            sounds.set(name, canDecode ? loadSound(name) : Promise.resolve(null));
        return sounds.get(name);
    };
    sound('s.wav');

    return {
        // The program, compiled off the page's thread as soon as it is here.
        program: fetchBytes('landscape.wasm').then(bytes => WebAssembly.compile(bytes)),
        // sound(name): a promise of the decoded sound, or of null where it
        // is missing or undecodable (or the browser has no Web Audio).
        sound,
    };
})();
