// Compresses files of the web page ahead, as FILE.br beside each, at
// brotli's highest quality: too slow for a server to spend on each request,
// a few seconds once in the build. tools/serve.js (and a static host set up
// for it, such as nginx's brotli_static) sends them to browsers that accept
// brotli.
//   node tools/web_brotli.js FILE...
'use strict';
const fs = require('fs');
const zlib = require('zlib');

for (const file of process.argv.slice(2)) {
    const bytes = fs.readFileSync(file);
    fs.writeFileSync(`${file}.br`, zlib.brotliCompressSync(bytes, {
        params: {
            [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY,
            [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
        },
    }));
}
