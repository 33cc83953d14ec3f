// A headless Chromium driven through the DevTools protocol over a pipe
// (--remote-debugging-pipe): no port, no WebSocket, nothing to install
// beyond Debian's chromium and nodejs.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

// Flags that keep it from reaching any other host, from needing a sandbox
// (the tests run as root) and from needing /dev/shm (a bare root may lack it).
const flags = [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-default-apps', '--disable-extensions', '--no-default-browser-check',
    '--disable-dev-shm-usage', '--remote-debugging-pipe',
];

// No DevTools call, and no event a test waits for, takes this long even on
// a machine starved by other work (a whole show under virtual time takes
// seconds): past it, the wait has hung, and says what was going on.
const hangSeconds = 300;
// The DevTools messages kept for a hang's report.
const keptMessages = 40;

// What the page was doing, as a hang's report gives it.
const pageState = `({ url: location.href, readyState: document.readyState,
    show: document.documentElement.dataset.show, paused: document.documentElement.dataset.paused,
    bytes: window.landscapeText === undefined ? null : window.landscapeText.length,
    loaded: performance.getEntriesByType('resource').map(entry => entry.name.replace(location.origin, '')) })`;

// A wait that went past hangSeconds, and which part stopped: `browser`
// (no answer from the browser itself), `page` (the browser answers, the
// page's renderer does not) or `event` (both answer; the event never
// came: virtual time left paused, a load that never ends).
class Hang extends Error {
    constructor(what, stopped, report) {
        super(`no ${what} after ${hangSeconds} s (${Hang.stopped[stopped]})\n${report}`);
        this.name = 'Hang';
        this.stopped = stopped;
    }
}
Hang.stopped = {
    browser: 'the browser answers nothing',
    page: 'the browser answers, the page does not',
    event: 'the browser and the page still answer',
};

// The race of `promise` against the hang bound; a rejection nobody waits
// for (an event a test asked for and did not need) is no error.
function bounded(promise, onHang) {
    let timer;
    const hang = new Promise((_, reject) => {
        timer = setTimeout(() => onHang().then(reject, reject), hangSeconds * 1000);
    });
    const result = Promise.race([promise, hang]).finally(() => clearTimeout(timer));
    result.catch(() => {});
    return result;
}

const { sleep, until } = require('./wait.js');

class Browser {
    // launch({env}): a fresh profile, ended with close().
    static async launch({ env = process.env, chromium = '/usr/bin/chromium' } = {}) {
        const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'landscape-chromium-'));
        const process_ = spawn(chromium, [...flags, `--user-data-dir=${profile}`, 'about:blank'], {
            env,
            stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'],
        });
        const browser = new Browser(process_, profile);
        await browser.send('Target.setDiscoverTargets', { discover: true });
        return browser;
    }

    constructor(process_, profile) {
        this.process = process_;
        this.profile = profile;
        this.nextId = 1;
        this.waiting = new Map(); // id -> {resolve, reject}
        this.listeners = new Set(); // ({method, params, sessionId}) => void
        this.log = '';
        this.messages = []; // the last few, for a hang's report
        process_.stderr.on('data', data => { this.log = (this.log + data).slice(-20000); });
        // A pipe broken by the browser's end: its calls are rejected below.
        for (const pipe of process_.stdio.slice(2))
            pipe.on('error', () => {});
        let buffer = Buffer.alloc(0);
        process_.stdio[4].on('data', data => {
            buffer = Buffer.concat([buffer, data]);
            for (let end; (end = buffer.indexOf(0)) >= 0; buffer = buffer.subarray(end + 1))
                this.receive(JSON.parse(buffer.subarray(0, end).toString()));
        });
        this.exited = new Promise(resolve => process_.on('exit', resolve));
        this.exited.then(() => {
            for (const { reject } of this.waiting.values())
                reject(new Error(`chromium ended:\n${this.log}`));
        });
    }

    receive(message) {
        const answered = message.id === undefined ? undefined : this.waiting.get(message.id);
        this.messages.push(summary(message, answered && answered.method));
        this.messages.splice(0, this.messages.length - keptMessages);
        if (message.id !== undefined) {
            const call = this.waiting.get(message.id);
            this.waiting.delete(message.id);
            if (message.error)
                call.reject(new Error(`${call.method}: ${message.error.message}`));
            else
                call.resolve(message.result);
        } else {
            for (const listener of [...this.listeners])
                listener(message);
        }
    }

    call(method, params = {}, sessionId = undefined) {
        const id = this.nextId++;
        this.process.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
        return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject, method }));
    }

    send(method, params = {}, sessionId = undefined) {
        return bounded(this.call(method, params, sessionId),
                       () => this.hang(`answer to ${method}`, sessionId));
    }

    // The first event of that name (and session) for which `test` holds.
    event(method, sessionId = undefined, test = () => true) {
        let listener;
        const arrived = new Promise(resolve => {
            listener = message => {
                if (message.method === method && message.sessionId === sessionId &&
                    test(message.params)) {
                    this.listeners.delete(listener);
                    resolve(message.params);
                }
            };
            this.listeners.add(listener);
        });
        return bounded(arrived, () => {
            this.listeners.delete(listener);
            return this.hang(method, sessionId);
        });
    }

    // A Hang for a wait on `what`, with what the browser and the page (of
    // `sessionId`) were doing: whether each still answers, the page's state,
    // the calls not answered, the last messages.
    async hang(what, sessionId) {
        const unanswered = [...this.waiting.values()].map(call => call.method);
        const answer = async (method, params, session) => {
            const asked = this.call(method, params, session).then(result => ({ result }), error => ({ error }));
            const { result, error } = (await Promise.race([asked, sleep(10000)])) || { error: 'no answer in 10 s' };
            return error ? { error: error.message || error } : { result };
        };
        const browser = await answer('Browser.getVersion');
        const lines = [`the browser: ${browser.error || 'answers'}`];
        let page = {};
        if (sessionId) {
            page = await answer('Runtime.evaluate', { expression: pageState, returnByValue: true }, sessionId);
            lines.push(`the page: ${page.error || JSON.stringify(page.result.result.value)}`);
        }
        const stopped = browser.error ? 'browser' : page.error ? 'page' : 'event';
        return new Hang(what, stopped, [...lines,
            `calls unanswered: ${unanswered.join(', ') || 'none'}`,
            'the last DevTools messages, oldest first:', ...this.messages.map(line => `  ${line}`),
        ].join('\n'));
    }

    // A new tab with the given viewport, attached.
    async newPage({ width = 1024, height = 640 } = {}) {
        const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
        const { sessionId } =
            await this.send('Target.attachToTarget', { targetId, flatten: true });
        const page = new Page(this, sessionId, targetId);
        await page.send('Page.enable');
        await page.send('Runtime.enable');
        await page.send('Emulation.setDeviceMetricsOverride',
                        { width, height, deviceScaleFactor: 1, mobile: false });
        return page;
    }

    async close() {
        this.send('Browser.close').catch(() => {});
        const timer = setTimeout(() => this.process.kill('SIGKILL'), 10000);
        await this.exited;
        clearTimeout(timer);
        fs.rmSync(this.profile, { recursive: true, force: true });
    }
}

class Page {
    constructor(browser, sessionId, targetId) {
        this.browser = browser;
        this.targetId = targetId;
        this.sessionId = sessionId;
        this.exceptions = [];
        browser.listeners.add(message => {
            if (message.sessionId === sessionId && message.method === 'Runtime.exceptionThrown')
                this.exceptions.push(JSON.stringify(message.params.exceptionDetails));
        });
    }

    // The page's uncaught exceptions so far.
    errors() { return this.exceptions; }

    // Errors the page logs from now on (a content security policy violation
    // among them) or writes with console.error, as they come.
    async consoleErrors() {
        const errors = [];
        this.browser.listeners.add(({ method, params, sessionId }) => {
            if (sessionId !== this.sessionId)
                return;
            if (method === 'Log.entryAdded' && params.entry.level === 'error')
                errors.push(params.entry.text);
            if (method === 'Runtime.consoleAPICalled' && params.type === 'error')
                errors.push(JSON.stringify(params.args));
        });
        await this.send('Log.enable');
        return errors;
    }

    send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }
    event(method, test) { return this.browser.event(method, this.sessionId, test); }

    // Runs `script` before any of the page's own, in every document.
    beforeLoad(script) {
        return this.send('Page.addScriptToEvaluateOnNewDocument', { source: script });
    }

    async goto(url) {
        const loaded = this.event('Page.loadEventFired');
        await this.send('Page.navigate', { url });
        await loaded;
    }

    // The value of a JavaScript expression (awaited if it is a promise).
    async eval(expression) {
        const { result, exceptionDetails } = await this.send('Runtime.evaluate', {
            expression, awaitPromise: true, returnByValue: true,
        });
        if (exceptionDetails)
            throw new Error(`${expression}: ${JSON.stringify(exceptionDetails)}`);
        return result.value;
    }

    // Polls until the expression is true, in real time; `seconds` only
    // catches a hang.
    until(expression, seconds = 60) {
        return until(this, expression, seconds);
    }

    // A real click, as a person's: the mouse pressed and released at the
    // middle of the element, through the browser's input pipeline.
    async click(selector) {
        const box = await this.middleOf(selector);
        const mouse = { x: box.x, y: box.y, button: 'left', clickCount: 1 };
        await this.send('Input.dispatchMouseEvent', { type: 'mouseMoved', ...mouse });
        await this.send('Input.dispatchMouseEvent', { type: 'mousePressed', ...mouse });
        await this.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...mouse });
    }

    // A finger's tap at the middle of the element (touch emulation on).
    async tap(selector) {
        const { x, y } = await this.middleOf(selector);
        await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
        await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    }

    middleOf(selector) {
        return this.eval(`(() => {
            const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
            return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
        })()`);
    }

    // Ctrl-C typed into whatever has the keyboard focus.
    async ctrlC() {
        const key = { modifiers: 2, key: 'c', code: 'KeyC', windowsVirtualKeyCode: 67 };
        await this.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...key });
        await this.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
    }

    // Lets the page's clock run `ms` of virtual time, as fast as the page
    // can go, and returns when that time has passed; time stands still
    // otherwise, network fetches pending included.
    async runVirtualTime(ms) {
        const expired = this.event('Emulation.virtualTimeBudgetExpired');
        await this.send('Emulation.setVirtualTimePolicy',
                        { policy: 'pauseIfNetworkFetchesPending', budget: ms });
        await expired;
    }

    close() { return this.browser.send('Target.closeTarget', { targetId: this.targetId }); }

    async screenshot(file) {
        const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
        fs.writeFileSync(file, Buffer.from(data, 'base64'));
    }
}

// One line of a DevTools message: an event with the start of what it
// carries, or the answer to a call (of `method`).
function summary({ method, sessionId, params, error }, answered) {
    const where = sessionId ? ` [${sessionId.slice(0, 8)}]` : '';
    const what = method ? `${method}${where} ${JSON.stringify(params || {}).slice(0, 160)}`
                        : `answer to ${answered}${where}${error ? `: ${error.message}` : ''}`;
    return `${new Date().toISOString().slice(11, 23)} ${what}`;
}

module.exports = { Browser, Page, Hang };
