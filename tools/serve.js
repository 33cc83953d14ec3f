// Serves a folder on 127.0.0.1, as any static web host would, for trying the
// web page and for its tests:
//   node tools/serve.js FOLDER [PORT]     (PORT 0, or none: any free port)
// Prints the page's address once it listens. Only GET and HEAD, only files
// inside FOLDER.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
    '.wav': 'audio/wav',
    '.png': 'image/png',
};

// Returns the server, listening; its address is server.address().
function serve(folder, port = 0) {
    const root = path.resolve(folder);
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
        const file = path.join(root, name.endsWith('/') ? name + 'index.html' : name);
        if (!['GET', 'HEAD'].includes(request.method) || !file.startsWith(root + path.sep)) {
            response.writeHead(404).end();
            return;
        }
        fs.readFile(file, (error, bytes) => {
            if (error) {
                response.writeHead(404).end();
                return;
            }
            response.writeHead(200, {
                'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                'Content-Length': bytes.length,
                'Cache-Control': 'no-cache',
            });
            response.end(request.method === 'HEAD' ? undefined : bytes);
        });
    });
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
