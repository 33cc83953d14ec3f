// The site offline and installable, in headless Chromium under virtual
// time: after one visit its service worker keeps the whole site (the MP3,
// not the WAVE); Chromium finds nothing that keeps it from being installed;
// with the server gone and the network cut, a reload plays the whole show
// with its tune; and a new site's worker removes the old caches.
'use strict';
const fs = require('fs');
const path = require('path');
const {
    site, work, expectedShow, check, privateEnvironment, launch, recordAudioContexts, recordSoundsStarted,
    showState, run, cleanups, closeServer,
} = require('./lib.js');
const { serve } = require('../../tools/serve.js');

// The site in a folder of its own, served on a port of its own until
// `stop()`, which ends every connection: the network gone.
async function serveCopy(name) {
    const folder = path.join(work, name);
    fs.cpSync(site, folder, { recursive: true, dereference: true });
    const server = await serve(folder);
    const stop = () => closeServer(server);
    cleanups.push(() => server.listening && stop());
    return { folder, url: `http://127.0.0.1:${server.address().port}/`, stop };
}

const keptFiles = `caches.keys().then(names => Promise.all(names.map(name =>
    caches.open(name).then(cache => cache.keys()).then(requests =>
        ({ name, files: requests.map(r => { const u = new URL(r.url); return u.pathname + u.search; }) })))))`;

run(async () => {
    const browser = await launch(privateEnvironment());
    const { folder, url, stop } = await serveCopy('offline');

    // The first visit: the worker installed, active, keeps the site.
    const page = await browser.newPage({ width: 390, height: 844 });
    await page.beforeLoad(recordAudioContexts);
    await page.beforeLoad(recordSoundsStarted);
    await page.goto(url);
    await page.until(`${showState} === 'ready'`);
    await page.until(`navigator.serviceWorker.ready.then(() => true)`);
    const kept = await page.eval(keptFiles);
    const files = kept.flatMap(cache => cache.files);
    check('first visit: one cache, the whole site in it, the MP3 and not the WAVE',
          kept.length === 1 && ['/', '/index.html', '/page.js', '/landscape.wasm', '/landscape.js',
              '/s.mp3', '/tune.json', '/xterm/xterm.js', '/manifest.webmanifest', '/icon-512.png']
              .every(file => files.includes(file)) && !files.includes('/s.wav'),
          JSON.stringify(kept));
    const { installabilityErrors } = await page.send('Page.getInstallabilityErrors');
    check('installable: Chromium finds nothing against it', installabilityErrors.length === 0,
          JSON.stringify(installabilityErrors));
    const manifest = await page.send('Page.getAppManifest').catch(() => ({}));
    check('installable: a manifest with its name, icons and standalone display',
          /"display": "standalone"/.test(manifest.data || '') && (manifest.errors || []).length === 0,
          JSON.stringify(manifest.errors));

    // The network gone: a reload plays the whole show, with its tune.
    await stop();
    await page.send('Network.enable');
    await page.send('Network.emulateNetworkConditions',
                    { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    const loaded = page.event('Page.loadEventFired');
    await page.send('Page.reload');
    await loaded;
    await page.until(`${showState} === 'ready'`, 60);
    await page.click('#start');
    for (let i = 0; i < 100 && !(await page.eval(`audioContexts.some(c => c.state === 'running')`)); i++)
        await page.runVirtualTime(10);
    await page.runVirtualTime(300000);
    await page.until(`${showState} !== 'running'`, 120);
    const over = await page.eval(`({ state: ${showState}, text: window.landscapeText,
                                      sounds: soundsStarted.map(sound => sound.seconds) })`);
    check('offline: the whole show, its 29,797 bytes', over.state === 'over' && over.text === expectedShow,
          `${over.state}, ${over.text.length} bytes`);
    check('offline: with its tune', over.sounds.length === 1 && over.sounds[0] > 30,
          JSON.stringify(over.sounds));
    await page.close();

    // A new site: its worker keeps it in a cache of its own and removes
    // the old ones, another site's caches left alone.
    const next = await serveCopy('next');
    const second = await browser.newPage();
    await second.goto(next.url);
    await second.until(`${showState} === 'ready'`);
    await second.until(`navigator.serviceWorker.ready.then(() => true)`);
    await second.eval(`Promise.all([caches.open('landscape-0000').then(c => c.put('old', new Response('old'))),
                                   caches.open('other').then(c => c.put('other', new Response('other')))])`);
    const worker = fs.readFileSync(path.join(next.folder, 'sw.js'), 'utf8');
    fs.writeFileSync(path.join(next.folder, 'sw.js'), worker.replace(/const version = '([^']*)'/,
                                                                     "const version = '$1-new'"));
    await second.eval(`navigator.serviceWorker.getRegistration().then(r => r.update())`);
    // The new worker removes the old caches one by one as it takes over:
    // waited for until none is left (the bound only catches a worker that
    // never does).
    await second.until(`caches.keys().then(names => names.some(name => name.endsWith('-new')) &&
                        names.filter(name => name.startsWith('landscape-')).every(name => name.endsWith('-new')))`,
                       120);
    const names = await second.eval('caches.keys()');
    check('a new site: its own cache, the old ones removed, others kept',
          names.length === 2 && names.includes('other') && names.some(name => /^landscape-.*-new$/.test(name)),
          JSON.stringify(names));
    check('no error on the pages', page.errors().length === 0 && second.errors().length === 0,
          page.errors().concat(second.errors()).join('\n'));
});
