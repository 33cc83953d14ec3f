// The page in headless Chromium under virtual time: the whole five-minute
// show in seconds, every 100 ms wait taken on the page's clock. The bytes,
// the terminal's rows, the rhythm, the start by a real click only, the tune
// from the first piece, Ctrl-C and the Stop button, a browser without Web
// Audio; the loading (what it fetches, its progress, nothing ready before
// the tune); a touch screen; no row cut at any width; no console error.
'use strict';
const {
    expectedShow, check, serveSite, privateEnvironment, launch, recordAudioContexts, recordSoundsStarted,
    showState, run, sleep, firstDifference, inPage,
} = require('./lib.js');
const { stepsOf } = require('./steps.js');

// Logs every write to the terminal with the page's clock, in window.writes.
const recordWrites = inPage('writes');

// The terminal's rows as text, each with its wrapped mark, once the
// terminal has taken in every write.
const terminalRows = `new Promise(done => landscapeTerminal.write('', done)).then(() => {
    const buffer = landscapeTerminal.buffer.active;
    const rows = [];
    for (let i = 0; i < buffer.length; i++) {
        const line = buffer.getLine(i);
        rows.push({ text: line.translateToString(false), wrapped: line.isWrapped });
    }
    return rows;
})`;

// What the show's bytes become on a terminal of `columns`: rows of that
// many, every one after the first a continuation of the one before.
function rowsOf(text, columns) {
    const rows = [];
    for (let i = 0; i < text.length; i += columns)
        rows.push({ text: text.slice(i, i + columns).padEnd(columns), wrapped: i > 0 });
    return rows;
}

// Whether the page's audio starts running: its output starts on threads of
// their own, in real time, and reports back through the page's clock, so
// that clock moves on in small steps meanwhile. Only a hang is bounded.
async function soundStarts(page) {
    for (const deadline = Date.now() + 60000; Date.now() < deadline;) {
        if (await page.eval(`audioContexts.some(c => c.state === 'running')`))
            return true;
        await page.runVirtualTime(10);
    }
    return false;
}

// The tune as the page plays it: its first seconds from the first piece,
// then, once the rest has come, the whole of it from the point they had
// reached (or the whole at once, where it came in time). Where the two
// meet, the point in the whole is the one the first seconds reached.
function tunePlayedWhole(sounds, clicked, secondStep) {
    const [first, whole] = sounds;
    const startedWithShow = first && first.clock >= clicked && first.clock < secondStep;
    if (sounds.length === 1)
        return startedWithShow && first.seconds > 30;
    return startedWithShow && sounds.length === 2 && whole.seconds > 30 && first.seconds < whole.seconds &&
        Math.abs(whole.offset - (whole.at - first.at)) < 0.01 && whole.offset <= first.seconds;
}

// The times of the show's steps, from its writes (under virtual time, a
// step's writes come at one instant; the clock's readings are rounded to
// 0.1 ms).
const showSteps = writes => stepsOf(writes.filter(write => write.length > 0).map(write => write.at), 1);

// Is the element shown, whole, inside the window?
const shownWhole = selector => `(() => {
    const element = document.querySelector(${JSON.stringify(selector)});
    const r = element.getBoundingClientRect();
    return !element.hidden && r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 &&
           r.right <= innerWidth && r.bottom <= innerHeight;
})()`;

// Is `text` the start of the show?
const startOfShow = text => expectedShow.startsWith(text);

// The whole show.
async function wholeShow({ url, browser }) {
    const page = await browser.newPage();
    const errors = await page.consoleErrors();
    await page.beforeLoad(recordAudioContexts);
    await page.beforeLoad(recordSoundsStarted);
    await page.beforeLoad(`document.addEventListener('securitypolicyviolation',
        event => console.error('blocked by the policy: ' + event.blockedURI))`);
    await page.goto(url);
    check('page: starts loading with nothing written',
          await page.eval(`${showState} && window.landscapeText === ''`));
    await page.until(`${showState} !== 'loading'`);
    check('page: turns ready', await page.eval(showState) === 'ready');
    check('page: one terminal, one labelled picture for assistive technology', await page.eval(
        `document.querySelectorAll('.xterm').length === 1 &&
         document.querySelectorAll('.xterm [role=img][aria-label]').length === 1 &&
         !document.querySelector('.xterm [aria-live], .xterm [role=status], .xterm [role=log]')`));
    check('page: the start is a real button', await page.eval(
        `document.getElementById('start') instanceof HTMLButtonElement`));

    // Time passes, a key is pressed: still nothing.
    await page.eval('landscapeTerminal.focus()');
    await page.ctrlC();
    await page.runVirtualTime(2000);
    check('before the click: nothing written, still ready', await page.eval(
        `window.landscapeText === '' && ${showState} === 'ready'`));
    check('before the click: no sound', await page.eval(
        `audioContexts.every(c => c.state !== 'running') && soundsStarted.length === 0`),
          await page.eval('JSON.stringify(audioContexts.map(c => c.state))'));

    await page.eval(recordWrites);
    await page.eval(`window.clicked = performance.now()`);
    await page.click('#start');
    check('the click: the show runs', await page.eval(showState) === 'running');
    check('the click: the terminal has the keyboard',
          await page.eval(`document.activeElement === landscapeTerminal.textarea`));
    check('the click: the sound starts', await soundStarts(page),
          await page.eval('JSON.stringify(audioContexts.map(c => c.state))'));

    await page.runVirtualTime(300000);
    await page.until(`${showState} !== 'running'`, 120);
    const text = await page.eval('window.landscapeText');
    check('whole show: over', await page.eval(showState) === 'over');
    check('whole show: the 29,797 bytes', text === expectedShow,
          firstDifference(text, expectedShow));
    // The terminal takes in writes on its timers: the page's clock must run.
    const rowsRead = page.eval(terminalRows);
    await page.runVirtualTime(1000);
    const rows = await rowsRead;
    const columns = await page.eval('landscapeTerminal.cols');
    const expectedRows = rowsOf(expectedShow, columns);
    const blankAfter = rows.slice(expectedRows.length).every(row => row.text.trim() === '');
    check(`whole show: ${columns}-column rows, continuation rows marked wrapped`,
          JSON.stringify(rows.slice(0, expectedRows.length)) === JSON.stringify(expectedRows) &&
              blankAfter,
          `${rows.length} rows; first: ${JSON.stringify(rows[0])}`);
    check('whole show: the sound stopped', await page.eval(
        `audioContexts.every(c => c.state === 'closed')`));
    check('whole show: the page says so, outside the terminal', await page.eval(
        `/over/.test(document.getElementById('status').textContent) &&
         !document.querySelector('.xterm').contains(document.getElementById('status'))`));

    // One step every 100 ms; the last wait is taken before the end.
    const { writes, clicked, end, sounds } = await page.eval(
        `({ writes, clicked, end: performance.now(), sounds: soundsStarted })`);
    const steps = showSteps(writes);
    check('the tune: started with the first piece, the whole of it taking over from its first seconds',
          tunePlayedWhole(sounds, clicked, steps[1]),
          JSON.stringify({ sounds, clicked, steps: steps.slice(0, 2) }));
    const gaps = steps.slice(1).map((at, i) => at - steps[i]);
    check('rhythm: 3000 steps', steps.length === 3000, `${steps.length} steps`);
    check('rhythm: the first at the click', steps[0] - clicked < 100, `${steps[0] - clicked} ms`);
    check('rhythm: 100 ms from one step to the next',
          gaps.every(gap => gap > 99.5 && gap < 102),
          `gaps from ${Math.min(...gaps)} to ${Math.max(...gaps)} ms`);
    check('rhythm: the end after the last wait', end - steps[steps.length - 1] >= 100);

    await page.ctrlC();
    check('after the end: Ctrl-C changes nothing', await page.eval(
        `${showState} === 'over' && window.landscapeText.length === ${expectedShow.length}`));
    check('whole show: no console error, nothing the policy blocked', errors.length === 0,
          errors.join('\n'));
}

// In the middle of the show, Ctrl-C, or the Stop button by mouse or by
// keyboard: the show ends at once, the sound stops, nothing more is
// written.
async function stoppedMidShow({ url, browser }) {
    const stops = [
        { how: 'Ctrl-C', stop: page => page.ctrlC() },
        { how: 'Stop clicked', stop: page => page.click('#stop') },
        { how: 'Stop by keyboard', stop: async page => {
            await page.eval(`document.getElementById('stop').focus()`);
            const enter = { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r' };
            await page.send('Input.dispatchKeyEvent', { type: 'keyDown', ...enter });
            await page.send('Input.dispatchKeyEvent', { type: 'keyUp', ...enter });
        } },
    ];
    for (const { how, stop } of stops) {
        const page = await browser.newPage();
        await page.beforeLoad(recordAudioContexts);
        await page.goto(url);
        await page.until(`${showState} === 'ready'`);
        check(`${how}: no Stop button before the show`, !await page.eval(shownWhole('#stop')));
        await page.click('#start');
        check(`${how}: the Stop button shown while the show runs`, await page.eval(shownWhole('#stop')));
        await page.runVirtualTime(1050);
        await stop(page);
        const stopped = await page.eval(`({ state: ${showState}, text: window.landscapeText,
            sound: audioContexts.map(c => c.state) })`);
        check(`${how}: interrupted at once`, stopped.state === 'interrupted');
        check(`${how}: the sound stops`, stopped.sound.length > 0 &&
                  stopped.sound.every(state => state === 'closed'), JSON.stringify(stopped.sound));
        check(`${how}: the start of the show written`, stopped.text.length > 0 && startOfShow(stopped.text),
              `${stopped.text.length} bytes`);
        await page.runVirtualTime(5000);
        check(`${how}: nothing written after it`, await page.eval(
            `window.landscapeText.length === ${stopped.text.length} && ${showState} === 'interrupted'`));
        check(`${how}: the program ends without an error`, page.errors().length === 0,
              page.errors().join('\n'));
        await page.close();
    }
}

// The loading, on a slow line: the program and the compressed tune,
// not the WAVE; the bytes told as they come; and nothing ready while
// the tune is still on its way, however long it takes.
async function slowLine({ url, browser }) {
    const page = await browser.newPage();
    const fetched = [];
    browser.listeners.add(({ method, params, sessionId }) => {
        if (sessionId === page.sessionId && method === 'Network.loadingFinished')
            fetched.push(params.encodedDataLength);
    });
    const requested = [];
    browser.listeners.add(({ method, params, sessionId }) => {
        if (sessionId === page.sessionId && method === 'Network.requestWillBeSent')
            requested.push(`${params.request.method} ${new URL(params.request.url).pathname}`);
    });
    await page.send('Network.enable');
    // A first visit: nothing from the browser's cache, nor from the
    // service worker that the pages before installed.
    await page.send('Network.setCacheDisabled', { cacheDisabled: true });
    await page.send('Network.setBypassServiceWorker', { bypass: true });
    await page.send('Network.emulateNetworkConditions', {
        offline: false, latency: 20, downloadThroughput: 400000, uploadThroughput: 400000 });
    await page.send('Fetch.enable', { patterns: [{ urlPattern: '*/s.mp3' }] });
    const tuneAsked = page.event('Fetch.requestPaused');
    await page.send('Page.navigate', { url });
    const readings = [];
    const { requestId, request: firstAsked } = await Promise.race([tuneAsked, sleep(60000).then(() => {
        throw new Error('the page never asked for its tune');
    })]);
    const restAsked = page.event('Fetch.requestPaused');
    // The tune held back: the program comes, and the page still loads.
    for (let deadline = Date.now() + 60000; Date.now() < deadline;) {
        const reading = await page.eval(`({ show: document.documentElement.dataset.show,
            waiting: document.documentElement.dataset.waiting || '',
            loaded: (document.getElementById('loaded') || {}).textContent })`);
        readings.push(reading);
        if (reading.waiting === 'tune' || reading.show !== 'loading')
            break;
    }
    check('loading: not ready while the tune is on its way, the program come',
          await page.eval(showState) === 'loading' && await page.eval(
              `document.documentElement.dataset.waiting`) === 'tune',
          JSON.stringify(readings.slice(-3)));
    await page.send('Fetch.continueRequest', { requestId });
    for (let deadline = Date.now() + 60000; Date.now() < deadline;) {
        const reading = await page.eval(`({ show: ${showState},
            loaded: document.getElementById('loaded').textContent })`);
        readings.push(reading);
        if (reading.show !== 'loading')
            break;
        await sleep(20);
    }
    const told = readings.map(r => /^(\d+) of (\d+) kB$/.exec(r.loaded || ''))
        .filter(Boolean).map(([, got, all]) => ({ got: Number(got), all: Number(all) }));
    const last = told[told.length - 1] || {};
    check('loading: tells how many bytes have come, as they come',
          told.filter(t => t.got > 0 && t.got < t.all).length >= 2 &&
              told.every((t, i) => i === 0 || t.got >= told[i - 1].got) &&
              last.all > 30 && last.got <= last.all,
          JSON.stringify(told.slice(0, 3).concat(told.slice(-3))));
    check('loading: then ready, the bytes no longer told', await page.eval(
        `${showState} === 'ready' && document.getElementById('loaded').textContent === ''`));
    // The tune's first part waited for, the rest asked for once ready.
    const rest = await Promise.race([restAsked, sleep(60000).then(() => null)]);
    const firstRange = /^bytes=0-(\d+)$/.exec(firstAsked.headers.Range || '');
    check('loading: the tune\'s first seconds waited for, the rest asked for once ready',
          firstRange && rest && rest.request.headers.Range === `bytes=${Number(firstRange[1]) + 1}-`,
          JSON.stringify([firstAsked.headers.Range, rest && rest.request.headers.Range]));
    const bytes = fetched.reduce((sum, length) => sum + length, 0);
    check('loading: the compressed tune, not the WAVE; under 600 kB in all',
          requested.includes('GET /s.mp3') && !requested.includes('GET /s.wav') && bytes < 600000,
          `${bytes} bytes: ${requested.join(', ')}`);
    await page.close();
}

// A phone: a touch screen alone, 390 pixels wide. The show starts and
// stops by touch; the terminal never takes the focus (which would raise
// the on-screen keyboard over it), and the words do not speak of Ctrl-C.
async function touchScreen({ url, browser }) {
    const page = await browser.newPage({ width: 390, height: 844 });
    await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    await page.beforeLoad(recordAudioContexts);
    await page.goto(url);
    await page.until(`${showState} === 'ready'`);
    check('touch: the page knows a touch screen', await page.eval(`matchMedia('(pointer: coarse)').matches`));
    // In real time: a touch waits for the page to take it, which it
    // cannot while virtual time stands still.
    await page.tap('#start');
    await page.until(`${showState} === 'running' && window.landscapeText.length > 0`);
    const running = await page.eval(`({ state: ${showState},
        focus: document.activeElement === landscapeTerminal.textarea,
        inputmode: landscapeTerminal.textarea.getAttribute('inputmode'),
        words: document.body.innerText })`);
    check('touch: a tap starts the show', running.state === 'running');
    check('touch: no keyboard raised', !running.focus && running.inputmode === 'none',
          JSON.stringify(running));
    check('touch: no word of Ctrl-C', !/ctrl/i.test(running.words), running.words);
    check('touch: the Stop button shown whole', await page.eval(shownWhole('#stop')));
    await page.tap('#terminal');
    check('touch: a tap on the terminal raises no keyboard either', await page.eval(
        `document.activeElement !== landscapeTerminal.textarea ||
         landscapeTerminal.textarea.getAttribute('inputmode') === 'none'`));
    await page.tap('#stop');
    check('touch: a tap on Stop ends the show and its sound', await page.eval(
        `${showState} === 'interrupted' && audioContexts.every(c => c.state === 'closed')`));
    await page.close();
}

// A phone turned on its side mid-show, then back: the terminal refits,
// no row or column cut, its rows the same bytes cut at the new width.
// Around it, what a finger may do: no pull-to-refresh or swipe away, no
// double-tap zoom on the buttons (pinching still zooms), and the page
// inside the safe area of a phone with a notch.
async function turnedOnItsSide({ url, browser }) {
    const page = await browser.newPage({ width: 390, height: 844 });
    const phone = (width, height) => page.send('Emulation.setDeviceMetricsOverride',
        { width, height, deviceScaleFactor: 3, mobile: true });
    await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    await phone(390, 844);
    const insets = { top: 47, bottom: 34, left: 0, right: 0 };
    const safeArea = await page.send('Emulation.setSafeAreaInsetsOverride', { insets })
        .then(() => true, () => false);
    await page.goto(url);
    await page.until(`${showState} === 'ready'`);
    const finger = await page.eval(`({
        viewport: document.querySelector('meta[name=viewport]').content,
        overscroll: getComputedStyle(document.documentElement).overscrollBehaviorY +
                    getComputedStyle(document.body).overscrollBehaviorY,
        buttons: [...document.querySelectorAll('button')].map(b => getComputedStyle(b).touchAction),
    })`);
    check('finger: no overscroll reload, no double-tap zoom on the buttons, pinch zoom kept',
          finger.overscroll === 'nonenone' && finger.buttons.every(t => t === 'manipulation') &&
              /viewport-fit=cover/.test(finger.viewport) && !/user-scalable=no|maximum-scale/.test(finger.viewport),
          JSON.stringify(finger));
    await page.tap('#start');
    await page.until(`${showState} === 'running' && window.landscapeText.length > 0`);
    if (safeArea) {
        const edges = await page.eval(`(() => {
            const r = document.querySelector('.xterm-screen').getBoundingClientRect();
            const s = document.getElementById('stop').getBoundingClientRect();
            return { top: r.top, bottom: s.bottom, height: innerHeight };
        })()`);
        check('notch: the terminal and its controls inside the safe area',
              edges.top >= insets.top && edges.bottom <= edges.height - insets.bottom, JSON.stringify(edges));
    } else {
        console.log('skip the safe area: this Chromium cannot emulate one');
    }
    const fitted = () => page.eval(`(() => {
        const room = document.getElementById('terminal').getBoundingClientRect();
        const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
        return screen.right <= room.right + 0.5 && screen.bottom <= room.bottom + 0.5 &&
               document.documentElement.scrollWidth <= innerWidth && landscapeTerminal.cols;
    })()`);
    for (const [width, height] of [[844, 390], [390, 844]]) {
        const before = await page.eval('landscapeTerminal.cols');
        await phone(width, height);
        let columns = false;
        for (let step = 0; step < 50 && (!columns || columns === before); step++) {
            await page.runVirtualTime(100);
            columns = await fitted();
        }
        const read = page.eval(`${terminalRows}.then(rows => ({ rows, text: window.landscapeText }))`);
        await page.runVirtualTime(200);
        const { rows, text } = await read;
        const expected = rowsOf(text, columns);
        check(`turned to ${width} x ${height}: refitted, every row the same bytes`,
              columns && columns !== before && startOfShow(text) &&
                  JSON.stringify(rows.slice(0, expected.length)) === JSON.stringify(expected),
              `${before} then ${columns} columns, ${rows.length} rows for ${text.length} bytes`);
    }
    await page.close();
}

// No Web Audio at all: the show runs silent.
async function noWebAudio({ url, browser }) {
    const page = await browser.newPage();
    await page.beforeLoad(`delete window.AudioContext; delete window.webkitAudioContext;`);
    await page.goto(url);
    await page.until(`${showState} !== 'loading'`);
    await page.click('#start');
    await page.runVirtualTime(3000);
    const text = await page.eval('window.landscapeText');
    check('no Web Audio: the show runs silent', text.length > 0 && startOfShow(text) &&
              await page.eval(showState) === 'running' && page.errors().length === 0,
          page.errors().join('\n'));
}

// No row and no column cut, from the narrowest phone up, while the
// show runs (its words below the terminal are at their longest then).
async function noRowCut({ url, browser }) {
    for (const [width, height] of [[320, 568], [390, 844], [600, 400], [1280, 720]]) {
        const page = await browser.newPage({ width, height });
        await page.goto(url);
        await page.until(`${showState} === 'ready'`);
        await page.click('#start');
        // The terminal is fitted as the page next renders: waited for, on
        // the page's clock, a bound catching only a page that never fits.
        const measure = () => page.eval(`(() => {
            const room = document.getElementById('terminal').getBoundingClientRect();
            const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
            return { room: [room.right, room.bottom], screen: [screen.right, screen.bottom],
                     page: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
                     rows: landscapeTerminal.rows };
        })()`);
        const fitted = fits => fits.screen[0] <= fits.room[0] + 0.5 && fits.screen[1] <= fits.room[1] + 0.5 &&
            fits.page[0] <= width && fits.page[1] <= height && fits.rows > 5;
        let fits = await measure();
        for (let step = 0; step < 50 && !fitted(fits); step++) {
            await page.runVirtualTime(100);
            fits = await measure();
        }
        check(`${width} x ${height}: every row and column shown`,
              fitted(fits) && await page.eval(shownWhole('#stop')), JSON.stringify(fits));
        await page.close();
    }
}

// The terminal fills the window: half as wide, half the columns.
async function fillsTheWindow({ url, browser }) {
    const columns = [];
    for (const width of [1200, 600]) {
        const page = await browser.newPage({ width, height: 400 });
        await page.goto(url);
        await page.until(`${showState} === 'ready'`);
        columns.push(await page.eval('landscapeTerminal.cols'));
    }
    check('the terminal fills the window', columns[0] > 100 &&
              Math.abs(columns[0] - 2 * columns[1]) <= 3, `columns ${columns}`);
}

run(async () => {
    const url = await serveSite('site');
    const browser = await launch(privateEnvironment());
    for (const behaviour of [wholeShow, stoppedMidShow, slowLine, touchScreen, turnedOnItsSide, noWebAudio,
                             noRowCut, fillsTheWindow])
        await behaviour({ url, browser });
});
