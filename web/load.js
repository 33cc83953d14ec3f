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
        return joined(chunks).buffer;
    };
    const joined = parts => {
        const bytes = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
        let at = 0;
        for (const part of parts) {
            bytes.set(part, at);
            at += part.length;
        }
        return bytes;
    };
    const failed = (file, response) => Promise.reject(new Error(`${file}: ${response.status}`));
    const fetchBytes = file => fetch(file).then(response => response.ok
        ? readCounting(file, response) : failed(file, response));
    // The bytes of `file` from `from` on: { bytes, whole } where `whole`
    // says that the server (or the service worker's cache) sent the whole
    // file rather than the part. `to` is the part's end, excluded.
    const fetchPart = (file, from, to = '') => fetch(file, { headers: { Range: `bytes=${from}-${to && to - 1}` } })
        .then(response => response.ok
            ? readCounting(file, response).then(bytes => ({ bytes, whole: coversAll(response) }))
            : failed(file, response));
    // Whether a response holds all of its file: a whole one, or a part
    // from the first byte to the last ("bytes 0-999/1000").
    const coversAll = response => {
        if (response.status !== 206)
            return true;
        const range = /^bytes 0-(\d+)\/(\d+)$/.exec(response.headers.get('Content-Range') || '');
        return Boolean(range) && Number(range[1]) + 1 === Number(range[2]);
    };

    // Sounds are decoded by an offline context, which opens no audio device,
    // at the rate they were made at where that is known: resampling them
    // here would take longer than decoding them.
    const DecodingContext = window.OfflineAudioContext || window.webkitOfflineAudioContext;
    const canDecode = Boolean(DecodingContext) &&
                      Boolean(window.AudioContext || window.webkitAudioContext);
    const decodeBytes = (bytes, rate = 44100) => new Promise((resolve, reject) =>
        new DecodingContext(1, 1, rate).decodeAudioData(bytes, resolve, reject));

    // The site's tune, as its manifest (tune.json, which the build writes)
    // names it: the file to play, its length and rate, and, where that file
    // is the MP3 made from the WAVE (a twentieth of it), the WAVE, which a
    // browser that cannot decode the MP3 decodes instead. A manifest that
    // names no tune, or a tune that does not come, leaves the program's
    // chime to play.
    //
    // Of a compressed tune, the page waits for its first seconds only: they
    // play while the rest comes, once the page is ready (it would compete
    // with the page's own loading), and the whole tune takes over from them
    // where they have got to.
    const manifest = fetch('tune.json').then(response => response.ok ? response.json() : null)
        .catch(() => null);
    const firstBytes = 20000; // 5 s at 32 kbit/s
    let pageLoaded = null; // resolves once the page is ready
    const loaded = new Promise(resolve => { pageLoaded = resolve; });
    // The compressed tune: its first seconds and, later, the whole of it.
    const loadCompressed = async ({ tune: name, bytes, rate }) => {
        // Its first part's length counts in the progress from the start.
        if (bytes > 0 && !downloads.has(name))
            downloads.set(name, { received: 0, total: Math.min(firstBytes, bytes) });
        const first = await fetchPart(name, 0, firstBytes).catch(() => null);
        if (!first)
            return null;
        const firstCopy = first.bytes.slice(0); // decoding takes its bytes away
        const start = await decodeBytes(first.bytes, rate).catch(() => null);
        if (first.whole)
            return start && { start, whole: null };
        // The rest, from where the first part ends, decoded with it.
        const decodeWhole = () => fetchPart(name, firstCopy.byteLength)
            .then(rest => decodeBytes(rest.whole ? rest.bytes
                : joined([new Uint8Array(firstCopy), new Uint8Array(rest.bytes)]).buffer, rate));
        // A decoder that takes no cut file has the whole before `ready`.
        if (!start)
            return decodeWhole().then(whole => ({ start: whole, whole: null }), () => null);
        return { start, whole: loaded.then(decodeWhole).catch(() => null) };
    };
    const loadWhole = name => fetchBytes(name).then(bytes => decodeBytes(bytes))
        .then(buffer => ({ start: buffer, whole: null }), () => null);
    const loadTune = async () => {
        const site = await manifest;
        if (!site || !site.tune)
            return null;
        if (!site.wave)
            return loadWhole(site.tune);
        return (await loadCompressed(site)) || loadWhole(site.wave);
    };
    // The site's tune, asked for at once.
    const tune = canDecode ? loadTune() : Promise.resolve(null);

    return {
        // The program, compiled off the page's thread as soon as it is here.
        program: fetchBytes('landscape.wasm').then(bytes => WebAssembly.compile(bytes)),
        // tune: a promise of the decoded tune, { start, whole }: `start` an
        // AudioBuffer of all of it, `whole` null; or `start` of its
        // beginning only, `whole` a promise of all of it (of null where that
        // did not come). Or a promise of null where the tune is missing or
        // undecodable (or the browser has no Web Audio).
        tune,
        // The page is ready: what it did not wait for may come now.
        loaded: () => pageLoaded(),
    };
})();
