// The development server (tools/serve.js), run as `./build.sh web` runs it,
// on a small site of its own: bad requests of every kind, each answered with
// a 4xx while the server keeps serving the page; compression; validators.
//   usage: node server.js
// Needs Node alone (and the server's libraries, which the web build installs).
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { check, finish } = require('./checks.js');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'landscape-server-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));


// The site, and beside it what must stay out of reach.
const site = path.join(work, 'site');
const page = '<!doctype html><title>served</title>\n';
const script = 'const words = "text that compresses well";\n'.repeat(500);
const wasm = Buffer.concat([Buffer.from('\0asm\x01\0\0\0', 'latin1'), Buffer.alloc(4000)]);
fs.mkdirSync(path.join(site, 'folder'), { recursive: true });
fs.writeFileSync(path.join(site, 'index.html'), page);
fs.writeFileSync(path.join(site, 'page.js'), script);
fs.writeFileSync(path.join(site, 'program.wasm'), wasm);
fs.writeFileSync(path.join(site, 'folder', 'inner.txt'), 'inner\n');
// Compressed ahead, as the web build does: a file with its FILE.br, and one
// whose FILE.br is older than itself (the file changed since).
const brotli = text => zlib.brotliCompressSync(text, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } });
fs.writeFileSync(path.join(site, 'ahead.js'), script);
fs.writeFileSync(path.join(site, 'ahead.js.br'), brotli(script));
fs.writeFileSync(path.join(site, 'stale.js.br'), brotli('const old = 1;\n'));
fs.utimesSync(path.join(site, 'stale.js.br'), new Date(2000, 0), new Date(2000, 0));
fs.writeFileSync(path.join(site, 'stale.js'), script);
fs.writeFileSync(path.join(site, '.hidden'), 'hidden\n');
fs.writeFileSync(path.join(work, 'secret.txt'), 'secret\n');
fs.mkdirSync(path.join(work, 'outside'));
fs.writeFileSync(path.join(work, 'outside', 'file.txt'), 'outside\n');
// Links, to files and folders outside, as the folder's owner made them.
fs.writeFileSync(path.join(work, 'linked.js'), script);
fs.symlinkSync(path.join(work, 'linked.js'), path.join(site, 'linked.js'));
fs.symlinkSync(path.join(work, 'outside'), path.join(site, 'outside'));

// The server as a separate process: a request that kills it shows as its exit.
function startServer() {
    const server = spawn(process.execPath, [path.join(__dirname, '..', '..', 'tools', 'serve.js'), site, '0'],
                         { stdio: ['ignore', 'pipe', 'pipe'] });
    process.on('exit', () => server.kill()); // even when a check throws
    let output = '';
    server.stderr.on('data', data => { output += data; });
    server.exited = new Promise(resolve => server.on('exit', status => {
        server.status = status;
        resolve();
    }));
    return new Promise((resolve, reject) => {
        server.stdout.on('data', data => {
            output += data;
            const port = /127\.0\.0\.1:(\d+)/.exec(output);
            if (port) {
                server.port = Number(port[1]);
                resolve(server);
            }
        });
        server.exited.then(() => reject(new Error(`the server ended (${server.status}): ${output}`)));
    });
}

// Sends `bytes` as they are and reads the answer until the server closes the
// connection (each request asks it to, or is one it cannot go on after);
// `seconds` only catches a hang. The sending side stays open: a server may
// drop a request whose client has finished sending.
function exchange(port, bytes, seconds = 20) {
    return new Promise((resolve, reject) => {
        const socket = net.connect(port, '127.0.0.1');
        const chunks = [];
        const timer = setTimeout(() => {
            socket.destroy();
            reject(new Error(`no answer after ${seconds} s`));
        }, seconds * 1000);
        socket.on('data', data => chunks.push(data));
        socket.on('error', () => {}); // a reset after the answer is an ending too
        socket.on('close', () => {
            clearTimeout(timer);
            resolve(parse(Buffer.concat(chunks)));
        });
        socket.write(bytes);
    });
}

// {status, headers (lower-case names), body}; status 0 when nothing came.
function parse(bytes) {
    const end = bytes.indexOf('\r\n\r\n');
    if (end < 0)
        return { status: 0, headers: {}, body: bytes, raw: bytes.toString('latin1').slice(0, 200) };
    const [statusLine, ...lines] = bytes.subarray(0, end).toString('latin1').split('\r\n');
    const headers = {};
    for (const line of lines) {
        const colon = line.indexOf(':');
        headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
    }
    let body = bytes.subarray(end + 4);
    if (headers['transfer-encoding'] === 'chunked')
        body = unchunk(body);
    return { status: Number(statusLine.split(' ')[1]) || 0, headers, body, raw: statusLine };
}

function unchunk(bytes) {
    const parts = [];
    for (let at = 0; ;) {
        const lineEnd = bytes.indexOf('\r\n', at);
        const size = parseInt(bytes.subarray(at, lineEnd).toString(), 16);
        if (!(size > 0))
            return Buffer.concat(parts);
        parts.push(bytes.subarray(lineEnd + 2, lineEnd + 2 + size));
        at = lineEnd + 2 + size + 2;
    }
}

// A request in origin form with the usual headers, closing the connection.
function request(method, target, headers = {}) {
    const lines = [`${method} ${target} HTTP/1.1`, 'Host: 127.0.0.1', 'Connection: close'];
    for (const [name, value] of Object.entries(headers))
        lines.push(`${name}: ${value}`);
    return lines.join('\r\n') + '\r\n\r\n';
}

const get = (target, headers) => request('GET', target, headers);
const long = (length) => '/' + 'a'.repeat(length);

// Requests no file answers: [what, request bytes (or a function of the port),
// the statuses that are right]. Where HTTP says how to answer, that is the
// status (431 for headers too large, 416 for a range past the end).
const badRequests = [
    ['a cut UTF-8 escape', get('/%E0%A4%A'), [400]],
    ['a lone %', get('/%'), [400]],
    ['POST with a bad escape', request('POST', '/%ZZ', { 'Content-Length': 0 }), [405]],
    ['a NUL byte after a file name', get('/index.html%00'), [400]],
    ['a NUL byte alone', get('/%00'), [400]],
    ['an absolute target with a broken host', get('http://[/'), [400]],
    ['an absolute target that climbs', get('http://127.0.0.1/../secret.txt'), [404]],
    ['an absolute target elsewhere, to a missing file', get('http://example.com/nothing'), [404]],
    ['an authority alone', get('127.0.0.1:80'), [400, 404]],
    ['dot segments', get('/../secret.txt'), [404]],
    ['dot segments deeper', get('/folder/../../secret.txt'), [404]],
    ['encoded dot segments', get('/%2e%2e%2fsecret.txt'), [404]],
    ['encoded dot segments, upper case', get('/%2E%2E%2Fsecret.txt'), [404]],
    ['half-encoded dot segments', get('/..%2fsecret.txt'), [404]],
    ['encoded dots between slashes', get('/%2e%2e/secret.txt'), [404]],
    ['doubly encoded dot segments', get('/%252e%252e%252fsecret.txt'), [404]],
    ['backslashes', get('/..\\secret.txt'), [400, 404]],
    ['encoded backslashes', get('/%5c..%5csecret.txt'), [404]],
    ['an encoded backslash climbing', get('/..%5csecret.txt'), [404]],
    ['an absolute path on the server', get('//etc/passwd'), [404]],
    ['an encoded absolute path', get('/%2fetc%2fpasswd'), [404]],
    ['a dot file', get('/.hidden'), [404]],
    ['a folder', get('/folder'), [404]],
    ['a folder with its slash', get('/folder/'), [404]],
    ['a linked folder, itself', get('/outside'), [404]],
    ['a missing file', get('/nothing.js'), [404]],
    ['an overlong path', get(long(5000)), [404]],
    ['an overlong file name in a folder', get('/folder' + long(300)), [404]],
    ['a path too long for the request line', get(long(70000)), [400, 414, 431]],
    ['a path of slashes', get('/'.repeat(4000)), [400, 404]],
    ['OPTIONS', request('OPTIONS', '/'), [405]],
    ['OPTIONS *', request('OPTIONS', '*'), [400, 405]],
    ['PUT', request('PUT', '/index.html', { 'Content-Length': 2 }).concat('hi'), [405]],
    ['DELETE', request('DELETE', '/index.html'), [405]],
    ['PATCH', request('PATCH', '/index.html'), [405]],
    ['TRACE', request('TRACE', '/'), [405]],
    ['CONNECT', port => request('CONNECT', `127.0.0.1:${port}`), [405]],
    ['CONNECT elsewhere', request('CONNECT', 'example.com:443'), [405]],
    ['an upgrade to a WebSocket', get('/', {
        Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': 13,
        'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==',
    }), [400, 405]],
    ['a method of its own', request('BREW', '/'), [400, 405]],
    ['a lower-case method', request('get', '/'), [400]],
    ['a range past the end', get('/page.js', { Range: 'bytes=999999-' }), [416]],
    // node's parser may take these as requests of an older and a newer HTTP
    // (how strictly depends on its version: Node 18 on Debian 12, 20 on 13).
    ['a request with no version (HTTP/0.9)', 'GET /\r\n\r\n', [200, 400]],
    ['HTTP/2.0 in an HTTP/1 request line', 'GET / HTTP/2.0\r\nHost: x\r\n\r\n', [200, 400, 505]],
    ['HTTP/9.9', 'GET / HTTP/9.9\r\nHost: x\r\n\r\n', [200, 400, 505]],
    ['the HTTP/2 preface', 'PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n', [400, 405, 505]],
    ['a TLS hello', Buffer.from('160301020001000100030300', 'hex'), [400]],
    ['bytes that are no request', Buffer.from([0, 1, 2, 255, 254, 13, 10, 13, 10]), [400]],
    ['a bare line feed', 'GET / HTTP/1.1\nHost: x\nConnection: close\n\n', [200, 400]],
    ['a header without a colon', 'GET / HTTP/1.1\r\nHost: x\r\nnonsense\r\n\r\n', [400]],
    ['a header too large', get('/', { 'X-Bomb': 'b'.repeat(70000) }), [400, 431]],
    ['too many headers', get('/', Object.fromEntries(
        Array.from({ length: 5000 }, (_, i) => [`X-Bomb-${i}`, 'b']))), [400, 431]],
    ['two lengths', 'GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n', [400]],
    ['a length and chunks', 'POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n' +
        'Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n', [400, 405]],
    ['a bad chunk', 'POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n', [400, 405]],
    ['a control character in the target', get('/index.html\x01'), [400]],
];

// Requests that a file answers though something about them is odd.
const oddRequests = [
    ['a bad escape in the query', get('/index.html?x=%ZZ'), 200],
    ['an absolute target', port => get(`http://127.0.0.1:${port}/index.html`), 200],
    ['a range that is no range', get('/page.js', { Range: 'bytes=abc' }), 200],
    ['a range backwards', get('/page.js', { Range: 'bytes=5-2' }), 416],
    ['a range of another unit', get('/page.js', { Range: 'lines=1-2' }), 200],
    ['a thousand ranges', get('/page.js', {
        Range: 'bytes=' + Array.from({ length: 1000 }, (_, i) => `${i}-${i}`).join(','),
    }), 206],
    ['a validator that is no date', get('/index.html', { 'If-Modified-Since': 'yesterday' }), 200],
    ['a validator that is no tag', get('/index.html', { 'If-None-Match': '"nonsense"' }), 200],
    // Links are the folder owner's: the web tests make their sites of them.
    ['a link to a file outside', get('/linked.js'), 200],
    ['a file in a linked folder', get('/outside/file.txt'), 200],
    ['many small headers', get('/', Object.fromEntries(
        Array.from({ length: 1000 }, (_, i) => [`X-${i}`, 'b']))), 200],
];

async function servesThePage(server) {
    const answer = await exchange(server.port, get('/'));
    return answer.status === 200 && answer.body.toString() === page;
}

async function main() {
    const server = await startServer();
    const described = ({ status, headers, raw }) =>
        `${status} ${JSON.stringify(headers).slice(0, 200)} ${status ? '' : raw}`;

    for (const [what, bytes, statuses] of badRequests) {
        let answer = { status: 0, headers: {} };
        try {
            answer = await exchange(server.port, typeof bytes === 'function' ? bytes(server.port) : bytes);
        } catch (error) {
            answer.raw = error.message;
        }
        const allowed = answer.status !== 405 || answer.headers.allow === 'GET, HEAD';
        check(`${what}: answered ${statuses.join(' or ')}` + (statuses.includes(405) ? ' (405 with Allow)' : ''),
              statuses.includes(answer.status) && allowed, described(answer));
        check(`${what}: the page still served`, server.status === undefined && await servesThePage(server),
              server.status === undefined ? '' : `the server ended with status ${server.status}`);
        if (server.status !== undefined)
            return;
    }
    for (const [what, bytes, status] of oddRequests) {
        const answer = await exchange(server.port, typeof bytes === 'function' ? bytes(server.port) : bytes);
        check(`${what}: answered ${status}`, answer.status === status, described(answer));
    }

    // Compression, as the browser accepts it; none for what does not shrink.
    const decoders = { gzip: zlib.gunzipSync, br: zlib.brotliDecompressSync };
    for (const [accepted, encoding] of [['gzip, deflate, br', 'br'], ['gzip', 'gzip'], ['br;q=0, gzip', 'gzip'],
        ['identity', undefined], [undefined, undefined]]) {
        const headers = accepted === undefined ? {} : { 'Accept-Encoding': accepted };
        const answer = await exchange(server.port, get('/page.js', headers));
        const body = encoding ? decoders[encoding](answer.body) : answer.body;
        check(`Accept-Encoding ${accepted}: ${encoding || 'not compressed'}, varying by it`,
              answer.status === 200 && answer.headers['content-encoding'] === encoding &&
              /Accept-Encoding/i.test(answer.headers.vary) && body.toString() === script,
              `${described(answer)}, ${answer.body.length} bytes`);
    }
    const program = await exchange(server.port, get('/program.wasm', { 'Accept-Encoding': 'gzip' }));
    check('WebAssembly: its own type, compressed',
          program.headers['content-type'] === 'application/wasm' &&
          zlib.gunzipSync(program.body).equals(wasm), described(program));
    const part = await exchange(server.port, get('/page.js', { Range: 'bytes=0-9', 'Accept-Encoding': 'gzip' }));
    check('a range: the file\'s own bytes, not compressed',
          part.status === 206 && part.body.toString() === script.slice(0, 10), described(part));
    // Compressed ahead: sent as it is where brotli is accepted and the
    // whole file asked for; otherwise the file itself is the answer.
    const ahead = fs.readFileSync(path.join(site, 'ahead.js.br'));
    const aheadCases = [
        ['brotli accepted: the .br as it is', get('/ahead.js', { 'Accept-Encoding': 'gzip, br' }),
            answer => answer.body.equals(ahead) && answer.headers['content-encoding'] === 'br' &&
                      /javascript/.test(answer.headers['content-type']) &&
                      /Accept-Encoding/i.test(answer.headers.vary)],
        ['gzip only: the file, compressed here', get('/ahead.js', { 'Accept-Encoding': 'gzip' }),
            answer => zlib.gunzipSync(answer.body).toString() === script],
        ['a range: the file\'s own bytes', get('/ahead.js', { 'Accept-Encoding': 'br', Range: 'bytes=0-9' }),
            answer => answer.status === 206 && answer.body.toString() === script.slice(0, 10)],
        ['a .br older than its file: the file, compressed here', get('/stale.js', { 'Accept-Encoding': 'br' }),
            answer => zlib.brotliDecompressSync(answer.body).toString() === script],
        ['the .br itself, asked for: as any file', get('/ahead.js.br', { 'Accept-Encoding': 'br' }),
            answer => answer.status === 200 && !answer.headers['content-encoding'] && answer.body.equals(ahead)],
    ];
    for (const [what, bytes, holds] of aheadCases) {
        const answer = await exchange(server.port, bytes);
        check(`compressed ahead, ${what}`, [200, 206].includes(answer.status) && holds(answer),
              described(answer));
    }
    const head = await exchange(server.port, request('HEAD', '/page.js', { 'Accept-Encoding': 'gzip' }));
    check('HEAD: the headers alone', head.status === 200 && head.body.length === 0, described(head));

    // Validators: a second visit downloads nothing, a changed file all again.
    const first = await exchange(server.port, get('/index.html'));
    const { etag } = first.headers;
    const modified = first.headers['last-modified'];
    check('validators given: ETag, Last-Modified, and no-cache to ask again',
          etag && modified && /no-cache/.test(first.headers['cache-control']), described(first));
    const byTag = await exchange(server.port, get('/index.html', { 'If-None-Match': etag }));
    check('If-None-Match with its tag: 304, nothing sent', byTag.status === 304 && byTag.body.length === 0,
          described(byTag));
    const byDate = await exchange(server.port, get('/index.html', { 'If-Modified-Since': modified }));
    check('If-Modified-Since its date: 304', byDate.status === 304, described(byDate));
    const zipped = await exchange(server.port, get('/page.js', { 'Accept-Encoding': 'gzip' }));
    const zippedAgain = await exchange(server.port, get('/page.js', {
        'Accept-Encoding': 'gzip', 'If-None-Match': zipped.headers.etag,
    }));
    check('a compressed file revalidated: 304', zippedAgain.status === 304, described(zippedAgain));
    const later = new Date(Date.parse(modified) + 5000);
    fs.writeFileSync(path.join(site, 'index.html'), page + '<!-- changed -->\n');
    fs.utimesSync(path.join(site, 'index.html'), later, later);
    const changed = await exchange(server.port, get('/index.html', { 'If-None-Match': etag }));
    check('a changed file: 200 with a new tag', changed.status === 200 && changed.headers.etag !== etag,
          described(changed));

    server.kill();
    await server.exited;
}

main().catch(error => check('no error while testing', false, error.stack)).then(() => {
    finish();
});
