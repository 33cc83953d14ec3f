// The page in headless Chromium under virtual time: the whole five-minute
// show in seconds, every 100 ms wait taken on the page's clock. The bytes,
// the terminal's rows, the rhythm, the start by a real click only, Ctrl-C,
// and a browser without Web Audio.
'use strict';
const {
    expectedShow, check, serveSite, privateEnvironment, launch, recordAudioContexts, showState,
    run,
} = require('./lib.js');

// Logs every write to the terminal with the page's clock, in window.writes.
const recordWrites = `(() => {
    window.writes = [];
    const write = landscapeTerminal.write.bind(landscapeTerminal);
    landscapeTerminal.write = (data, done) => {
        writes.push({ at: performance.now(), length: data.length });
        return write(data, done);
    };
})()`;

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

function firstDifference(a, b) {
    let i = 0;
    while (i < a.length && a[i] === b[i])
        i++;
    return `${a.length} bytes against ${b.length}, first difference at byte ${i}`;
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

// Is `text` the start of the show?
const startOfShow = text => expectedShow.startsWith(text);

run(async () => {
    const url = await serveSite('site');
    const browser = await launch(privateEnvironment());

    // The whole show, on an 80-column terminal.
    {
        const page = await browser.newPage();
        await page.beforeLoad(recordAudioContexts);
        await page.goto(url);
        check('page: starts loading with nothing written',
              await page.eval(`${showState} && window.landscapeText === ''`));
        await page.until(`${showState} !== 'loading'`);
        check('page: turns ready', await page.eval(showState) === 'ready');
        check('page: one terminal, labelled', await page.eval(
            `document.querySelectorAll('.xterm').length === 1 &&
             !!document.querySelector('.xterm').closest('[aria-label]')`));
        check('page: the start is a real button', await page.eval(
            `document.getElementById('start') instanceof HTMLButtonElement`));

        // Time passes, a key is pressed: still nothing.
        await page.eval('landscapeTerminal.focus()');
        await page.ctrlC();
        await page.runVirtualTime(2000);
        check('before the click: nothing written, still ready', await page.eval(
            `window.landscapeText === '' && ${showState} === 'ready'`));
        check('before the click: no sound', await page.eval(
            `audioContexts.length > 0 && audioContexts.every(c => c.state !== 'running')`),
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

        // One step every 100 ms: the writes of a step come together, then
        // the page's clock moves on by the wait (its readings are rounded to
        // 0.1 ms). The last wait is taken
        // before the end.
        const { writes, clicked, end } = await page.eval(
            `({ writes, clicked, end: performance.now() })`);
        const steps = [];
        for (const write of writes.filter(write => write.length > 0)) {
            if (steps.length === 0 || write.at - steps[steps.length - 1] >= 1)
                steps.push(write.at);
        }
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
    }

    // Ctrl-C in the middle: the show ends at once, nothing more is written.
    {
        const page = await browser.newPage();
        await page.beforeLoad(recordAudioContexts);
        await page.goto(url);
        await page.until(`${showState} === 'ready'`);
        await page.click('#start');
        await page.runVirtualTime(1050);
        await page.ctrlC();
        const stopped = await page.eval(`({ state: ${showState}, text: window.landscapeText,
            sound: audioContexts.map(c => c.state) })`);
        check('Ctrl-C: interrupted at once', stopped.state === 'interrupted');
        check('Ctrl-C: the sound stops', stopped.sound.every(state => state === 'closed'),
              JSON.stringify(stopped.sound));
        check('Ctrl-C: the start of the show written', stopped.text.length > 0 && startOfShow(stopped.text),
              `${stopped.text.length} bytes`);
        await page.runVirtualTime(5000);
        check('Ctrl-C: nothing written after it', await page.eval(
            `window.landscapeText.length === ${stopped.text.length} && ${showState} === 'interrupted'`));
        check('Ctrl-C: the program ends without an error', page.errors().length === 0,
              page.errors().join('\n'));
    }

    // No Web Audio at all: the show runs silent.
    {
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

    // The terminal fills the window: half as wide, half the columns.
    {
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
});
