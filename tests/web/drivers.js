// The three browser engines behind one small interface, for the checks and
// the benchmark that run in each of them in real time:
//   chromium  Debian's chromium, over the DevTools protocol (browser.js);
//   firefox   Debian's firefox-esr, over WebDriver BiDi (npm's puppeteer-core);
//   webkit    WebKitGTK's MiniBrowser under its WebKitWebDriver, over plain
//             W3C WebDriver, on an Xvfb screen of its own (MiniBrowser has
//             no headless mode).
// launchEngine(name, env) returns { name, newPage(), close() }, and where
// the engine keeps a log worth reading after a failure, diagnosis(); a page has
// goto(url), eval(expression), until(expression, seconds), click(selector),
// ctrlC(), hide() and show() (the page hidden as a visitor hides it: another
// tab in front, or its window minimised; and back), errors() and close().
// Only Chromium has virtual time: nothing here uses it.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');
const { Browser } = require('./browser.js');
const { sleep, until } = require('./wait.js');

// How long a browser may take to start, to load a page or to answer a call
// before it counts as hung: minutes, for a machine starved by other work.
const hangBound = 600000;

// Chromium: the tests' own DevTools driver, as it is.
async function chromium(env) {
    const browser = await Browser.launch({ env });
    let otherTab = null;
    return {
        name: 'chromium',
        async newPage() {
            const page = await browser.newPage();
            // Another tab brought to the front hides the page.
            page.hide = async () => {
                otherTab = otherTab ||
                    (await browser.send('Target.createTarget', { url: 'about:blank' })).targetId;
                await browser.send('Target.activateTarget', { targetId: otherTab });
            };
            page.show = () => browser.send('Target.activateTarget', { targetId: page.targetId });
            return page;
        },
        close: () => browser.close(),
    };
}

// The last lines of each of Firefox's logs that start with `base`.
function logTails(base, lines = 40) {
    const folder = path.dirname(base);
    return fs.readdirSync(folder).filter(name => name.startsWith(path.basename(base))).map(name => {
        const text = fs.readFileSync(path.join(folder, name), 'utf8').trimEnd().split('\n');
        return `${name}, last ${Math.min(lines, text.length)} lines:\n` + text.slice(-lines).join('\n');
    }).join('\n');
}

// Firefox: puppeteer-core speaks WebDriver BiDi to Debian's firefox-esr
// (puppeteer downloads no browser of its own). Its audio library's log
// (cubeb) is kept for diagnosis(): a stream that never stops or starts
// shows there.
async function firefox(env) {
    const puppeteer = require('puppeteer-core');
    const audioLog = path.join(env.HOME, 'firefox-audio');
    const browser = await puppeteer.launch({
        browser: 'firefox',
        executablePath: '/usr/bin/firefox-esr',
        headless: true,
        env: { ...env, MOZ_LOG: 'timestamp,sync,cubeb:4', MOZ_LOG_FILE: audioLog },
        defaultViewport: { width: 1024, height: 640 },
        // A starved browser can take minutes to start (seen: over 30 s,
        // puppeteer's default, at a load of 30 on two cores). A call it has
        // not answered in five minutes it never will (below).
        timeout: hangBound,
        protocolTimeout: hangBound / 2,
    });
    return {
        name: 'firefox',
        async newPage() {
            const page = await browser.newPage();
            // Loading a page and finding an element on it too (puppeteer
            // gives each 30 s, passed at a load of 47 on two cores).
            page.setDefaultTimeout(hangBound);
            page.setDefaultNavigationTimeout(hangBound);
            let otherTab = null;
            const errors = [];
            page.on('pageerror', error => errors.push(String(error)));
            const self = {
                goto: url => page.goto(url, { waitUntil: 'load' }),
                eval: expression => page.evaluate(expression),
                until: (expression, seconds) => until(self, expression, seconds),
                click: selector => page.click(selector),
                async ctrlC() {
                    await page.keyboard.down('Control');
                    await page.keyboard.press('KeyC');
                    await page.keyboard.up('Control');
                },
                // Another tab brought to the front hides the page.
                async hide() {
                    otherTab = otherTab || await browser.newPage();
                    await otherTab.bringToFront();
                },
                show: () => page.bringToFront(),
                errors: () => errors,
                async close() {
                    if (otherTab)
                        await otherTab.close();
                    await page.close();
                },
            };
            return self;
        },
        // A hung Firefox does not close either.
        async close() {
            await Promise.race([browser.close(), sleep(30000)]);
            browser.process()?.kill('SIGKILL');
        },
        // The sound server's side too: which streams it saw made and freed.
        diagnosis: () => logTails(audioLog) + '\n' + logTails(path.join(env.XDG_RUNTIME_DIR, 'pulseaudio.log')),
        // On a starved machine Firefox's audio library can deadlock as it
        // stops a stream or starts one after a stop (its PulseAudio back
        // end waits for an answer that never comes), and the page's calls
        // are never answered again: the browser's fault, not the page's
        // (seen as a context closed, and as one made again on a return, at
        // a load of 30 to 40 on two cores, in one run in four or five; the
        // server had made the new stream, Firefox's log ends at its init).
        hung: error => error && error.name === 'ProtocolError' && /timed out/.test(error.message)
            ? 'Firefox stopped answering (its audio library, stopping or starting a stream on a starved machine)' : '',
    };
}

// A free port on 127.0.0.1, for a server that cannot pick one itself.
function freePort() {
    return new Promise((resolve, reject) => {
        const server = net.createServer();
        server.once('error', reject);
        server.listen(0, '127.0.0.1', () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}

// An Xvfb screen of its own; resolves with its display and what ends it.
function startXvfb(env) {
    return new Promise((resolve, reject) => {
        const xvfb = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1280x800x24'],
                           { env, stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
        let log = '';
        xvfb.stderr.on('data', data => { log += data; });
        xvfb.on('error', reject);
        xvfb.on('exit', code => reject(new Error(`Xvfb ended (${code}):\n${log}`)));
        let number = '';
        xvfb.stdio[3].on('data', data => {
            number += data;
            if (number.includes('\n'))
                resolve({ display: `:${number.trim()}`, stop: () => xvfb.kill() });
        });
    });
}

// One W3C WebDriver request; resolves with its value, rejects on an error.
function webDriver(port, method, path, body = undefined) {
    return new Promise((resolve, reject) => {
        const data = body === undefined ? undefined : JSON.stringify(body);
        const request = http.request({
            host: '127.0.0.1', port, method, path,
            headers: data ? { 'Content-Type': 'application/json; charset=utf-8',
                              'Content-Length': Buffer.byteLength(data) } : {},
        }, response => {
            let text = '';
            response.setEncoding('utf8');
            response.on('data', chunk => { text += chunk; });
            response.on('end', () => {
                let value;
                try {
                    ({ value } = JSON.parse(text));
                } catch {
                    return reject(new Error(`${method} ${path}: ${response.statusCode} ${text}`));
                }
                if (response.statusCode !== 200)
                    reject(new Error(`${method} ${path}: ${value.error}: ${value.message}`));
                else
                    resolve(value);
            });
        });
        request.on('error', reject);
        request.end(data);
    });
}

// WebKit: WebKitGTK's WebKitWebDriver starts its MiniBrowser, one window a
// session. Compositing off keeps its software rendering cheap.
async function webkit(env) {
    const xvfb = await startXvfb(env);
    const port = await freePort();
    const driverEnv = { ...env, DISPLAY: xvfb.display, WEBKIT_DISABLE_COMPOSITING_MODE: '1',
                        NO_AT_BRIDGE: '1' };
    const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'],
                         { env: driverEnv, stdio: ['ignore', 'ignore', 'pipe'] });
    let log = '';
    driver.stderr.on('data', data => { log = (log + data).slice(-20000); });
    const ended = new Promise(resolve => driver.on('exit', resolve));
    for (const deadline = Date.now() + hangBound; ;) {
        try {
            await webDriver(port, 'GET', '/status');
            break;
        } catch (error) {
            if (Date.now() > deadline || driver.exitCode !== null)
                throw new Error(`WebKitWebDriver did not start: ${error.message}\n${log}`);
            await sleep(100);
        }
    }
    const sessions = new Set();
    return {
        name: 'webkit',
        async newPage() {
            const { sessionId } = await webDriver(port, 'POST', '/session', {
                capabilities: { alwaysMatch: { browserName: 'MiniBrowser' } },
            });
            sessions.add(sessionId);
            const call = (method, path, body) =>
                webDriver(port, method, `/session/${sessionId}${path}`, body);
            await call('POST', '/timeouts', { script: hangBound, pageLoad: hangBound });
            await call('POST', '/window/rect', { width: 1024, height: 640 }).catch(() => {});
            const self = {
                goto: url => call('POST', '/url', { url }),
                // The expression in the page's global scope; a promise is awaited.
                async eval(expression) {
                    const result = await call('POST', '/execute/async', {
                        script: `const done = arguments[0];
                            Promise.resolve().then(() => (0, eval)(${JSON.stringify(expression)}))
                                .then(value => done({ value }), error => done({ error: String(error) }));`,
                        args: [],
                    });
                    if ('error' in result)
                        throw new Error(`${expression}: ${result.error}`);
                    return result.value;
                },
                until: (expression, seconds) => until(self, expression, seconds),
                async click(selector) {
                    const element = await call('POST', '/element',
                                               { using: 'css selector', value: selector });
                    await call('POST', `/element/${Object.values(element)[0]}/click`, {});
                },
                ctrlC: () => call('POST', '/actions', {
                    actions: [{
                        type: 'key', id: 'keyboard', actions: [
                            { type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: 'c' },
                            { type: 'keyUp', value: 'c' }, { type: 'keyUp', value: '\uE009' },
                        ],
                    }],
                }),
                // The window minimised hides the page; set to its size again,
                // it is shown.
                hide: () => call('POST', '/window/minimize', {}),
                show: () => call('POST', '/window/rect', { width: 1024, height: 640 }),
                // WebDriver classic reports no uncaught exception.
                errors: () => [],
                async close() {
                    sessions.delete(sessionId);
                    await call('DELETE', '');
                },
            };
            return self;
        },
        async close() {
            for (const sessionId of sessions)
                await webDriver(port, 'DELETE', `/session/${sessionId}`).catch(() => {});
            driver.kill();
            const timer = setTimeout(() => driver.kill('SIGKILL'), 10000);
            await ended;
            clearTimeout(timer);
            xvfb.stop();
        },
    };
}

const engines = { chromium, firefox, webkit };

function launchEngine(name, env) {
    if (!engines[name])
        throw new Error(`no engine named ${name}: ${Object.keys(engines).join(', ')}`);
    return engines[name](env);
}

module.exports = { launchEngine, engineNames: Object.keys(engines), hangBound };
