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
        process_.stderr.on('data', data => { this.log = (this.log + data).slice(-20000); });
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

    send(method, params = {}, sessionId = undefined) {
        const id = this.nextId++;
        this.process.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
        return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject, method }));
    }

    // The first event of that name (and session) for which `test` holds.
    event(method, sessionId = undefined, test = () => true) {
        return new Promise(resolve => {
            const listener = message => {
                if (message.method === method && message.sessionId === sessionId &&
                    test(message.params)) {
                    this.listeners.delete(listener);
                    resolve(message.params);
                }
            };
            this.listeners.add(listener);
        });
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
    async until(expression, seconds = 60) {
        const deadline = Date.now() + seconds * 1000;
        while (!(await this.eval(expression))) {
            if (Date.now() > deadline)
                throw new Error(`still waiting after ${seconds} s for ${expression}`);
            await new Promise(resolve => setTimeout(resolve, 20));
        }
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

module.exports = { Browser, Page };
