// Serves a folder on 127.0.0.1, as any static web host would, for trying the
// web page and for its tests:
//   node tools/serve.js FOLDER [PORT]     (PORT 0, or none: any free port)
// Prints the page's address once it listens. Only GET and HEAD, only files
// inside FOLDER (symbolic links in it followed); text compressed (brotli or
// gzip, as the browser accepts), and validators (ETag, Last-Modified) that
// let a reload download nothing again. A file with a FILE.br beside it, no
// older than itself, goes to a browser that accepts brotli as that: the web
// build compresses the page's largest files ahead, harder than a server
// can afford to on each request (as nginx's brotli_static does).
//
// The files themselves are served by `send` and compressed by `compression`,
// at the versions tools/package-lock.json pins; the web build installs them
// with npm ci in build/server. What is ours is the answer to everything
// else: every request that is not a file gets a short 4xx, never a crash.
'use strict';
const http = require('http');
const path = require('path');

const modules = [path.join(__dirname, '..', 'build', 'server'), __dirname];
function dependency(name) {
    try {
        return require(require.resolve(name, { paths: modules }));
    } catch (error) {
        throw new Error(`tools/serve.js needs ${name} (tools/package.json): the web build ` +
                        `installs it in build/server (./build.sh web, or cmake --build --preset web)`);
    }
}
const send = dependency('send');
const compression = dependency('compression');
// Both come with send and compression.
const mimeTypes = dependency('mime-types');
const Negotiator = dependency('negotiator');
const fs = require('fs');

const methods = 'GET, HEAD';

// A short plain answer: the status's own words.
function answer(request, response, status, headers = {}) {
    if (response.headersSent) {
        response.destroy();
        return;
    }
    const body = `${http.STATUS_CODES[status]}\n`;
    response.removeHeader('Content-Encoding'); // set for a brotli file that did not come
    response.writeHead(status, {
        ...headers,
        'Content-Type': 'text/plain; charset=utf-8',
        'Content-Length': Buffer.byteLength(body),
        'X-Content-Type-Options': 'nosniff',
    });
    response.end(request.method === 'HEAD' ? undefined : body);
}

// send's refusals, as this server words them: a path that climbs out of the
// folder, a dot file or a file it cannot read is simply not there.
function refusal(error) {
    return [400, 404, 412, 416].includes(error.status) ? error.status : 404;
}

// Partial content stays as it is: its byte ranges are of the file itself.
const compress = compression({
    filter: (request, response) => response.statusCode !== 206 && compression.filter(request, response),
});

// The URL path of the brotli file to send for `pathname` in its place, if
// any: only for a whole file (a range is of the file's own bytes) to a
// browser that accepts brotli, and only where FILE.br is no older than
// FILE. Dot files and paths out of the folder have none.
function precompressed(root, pathname, request) {
    if (request.headers.range || !new Negotiator(request).encodings(['br']).includes('br'))
        return null;
    try {
        const file = path.join(root, decodeURIComponent(pathname));
        if (!file.startsWith(root + path.sep) || file.split(path.sep).some(part => part.startsWith('.')))
            return null;
        const [original, compressed] = [file, `${file}.br`].map(name => fs.statSync(name));
        return original.isFile() && compressed.isFile() && compressed.mtimeMs >= original.mtimeMs
            ? `${pathname}.br` : null;
    } catch {
        return null; // no such file, or a path that is none
    }
}

function handle(root, request, response) {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
        answer(request, response, 405, { Allow: methods });
        return;
    }
    let pathname;
    try {
        // Origin-form (/index.html) and absolute-form (http://host/index.html) alike.
        pathname = new URL(request.url, 'http://localhost').pathname;
    } catch {
        answer(request, response, 400);
        return;
    }
    const brotli = precompressed(root, pathname, request);
    if (brotli) {
        response.setHeader('Content-Type', mimeTypes.contentType(path.extname(pathname)) ||
                                           'application/octet-stream');
        response.setHeader('Content-Encoding', 'br');
        response.setHeader('Vary', 'Accept-Encoding');
    }
    compress(request, response, () => {
        send(request, brotli || pathname, { root, cacheControl: false, dotfiles: 'ignore' })
            // Kept a while, but asked about again at each visit: a rebuilt
            // page shows at the next reload.
            .on('headers', () => response.setHeader('Cache-Control', 'no-cache'))
            .on('directory', () => answer(request, response, 404))
            .on('error', error => answer(request, response, refusal(error), error.headers))
            .pipe(response);
    });
}

// The answer on the connection itself, to requests that node hands over as
// a connection (CONNECT, and Upgrade: a proxy's and a WebSocket's): unheard,
// node would drop them without a word.
function refuseConnection(status, headers = '') {
    return (request, socket) => {
        socket.on('error', () => {});
        socket.end(`HTTP/1.1 ${status} ${http.STATUS_CODES[status]}\r\n${headers}` +
                   'Content-Length: 0\r\nConnection: close\r\n\r\n');
    };
}

// Returns the server, listening; its address is server.address().
function serve(folder, port = 0) {
    const root = path.resolve(folder);
    const server = http.createServer((request, response) => {
        try {
            handle(root, request, response);
        } catch (error) {
            answer(request, response, 400);
        }
    });
    server.on('connect', refuseConnection(405, `Allow: ${methods}\r\n`));
    server.on('upgrade', refuseConnection(400));
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, '127.0.0.1', () => resolve(server));
    });
}

module.exports = { serve };

if (require.main === module) {
    const [folder, port] = process.argv.slice(2);
    if (!folder) {
        console.error('usage: node tools/serve.js FOLDER [PORT]');
        process.exit(2);
    }
    serve(folder, Number(port || 0)).then(server => {
        console.log(`Serving ${path.resolve(folder)}: open http://127.0.0.1:${server.address().port}/ (Ctrl-C stops)`);
    }, error => {
        console.error(`Cannot serve on 127.0.0.1:${port}: ${error.message}`);
        process.exit(1);
    });
}
