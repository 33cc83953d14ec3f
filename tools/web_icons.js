// The show's icons: the page's own drawing (its favicon: mountains under a
// sun, on black) as PNG files of the given sizes, for the page's manifest
// and the desktop's icon theme, and as SVG for the theme's scalable icon;
// drawn here with Node alone.
//   node tools/web_icons.js FOLDER SIZE...     (writes FOLDER/icon-SIZE.png)
//   node tools/web_icons.js FOLDER svg         (writes FOLDER/icon.svg)
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

// The drawing on a 16 x 16 grid, as in index.html's favicon.
const mountains = [[0, 12], [5, 6], [8, 9], [11, 5], [16, 12], [16, 16], [0, 16]];
const sun = { x: 12, y: 3.5, r: 1.5 };
const black = [0, 0, 0], green = [0x99, 0xee, 0x99], yellow = [0xff, 0xff, 0x00];

// Whether the point lies inside the polygon (even-odd rule).
function inside(x, y, polygon) {
    let within = false;
    for (let i = 0, j = polygon.length - 1; i < polygon.length; j = i++) {
        const [xi, yi] = polygon[i], [xj, yj] = polygon[j];
        if ((yi > y) !== (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            within = !within;
    }
    return within;
}

function colourAt(x, y) {
    if (inside(x, y, mountains))
        return green;
    if ((x - sun.x) ** 2 + (y - sun.y) ** 2 <= sun.r ** 2)
        return yellow;
    return black;
}

// RGBA rows, each pixel the mean of 4 x 4 samples: smooth edges.
function draw(size) {
    const pixels = Buffer.alloc(size * size * 4);
    const samples = 4;
    for (let py = 0; py < size; py++) {
        for (let px = 0; px < size; px++) {
            const sum = [0, 0, 0];
            for (let sy = 0; sy < samples; sy++) {
                for (let sx = 0; sx < samples; sx++) {
                    const colour = colourAt((px + (sx + 0.5) / samples) * 16 / size,
                                            (py + (sy + 0.5) / samples) * 16 / size);
                    colour.forEach((value, i) => { sum[i] += value; });
                }
            }
            const at = (py * size + px) * 4;
            sum.forEach((value, i) => { pixels[at + i] = Math.round(value / samples ** 2); });
            pixels[at + 3] = 255;
        }
    }
    return pixels;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++)
        c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});
function crc32(bytes) {
    let c = 0xffffffff;
    for (const byte of bytes)
        c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
}

function png(size) {
    const pixels = draw(size);
    const header = Buffer.alloc(13);
    header.writeUInt32BE(size, 0);
    header.writeUInt32BE(size, 4);
    header.set([8, 6, 0, 0, 0], 8); // 8 bits, RGBA, no interlace
    const rows = Buffer.alloc(size * (size * 4 + 1)); // each row: filter 0, then its pixels
    for (let y = 0; y < size; y++)
        pixels.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk('IHDR', header),
        chunk('IDAT', zlib.deflateSync(rows, { level: 9 })),
        chunk('IEND', Buffer.alloc(0)),
    ]);
}

// The same drawing as an SVG document.
function svg() {
    const hex = (colour) => '#' + colour.map((value) => value.toString(16).padStart(2, '0')).join('');
    const points = mountains.map(([x, y]) => `${x},${y}`).join(' ');
    return '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" width="16" height="16">\n' +
        `<rect width="16" height="16" fill="${hex(black)}"/>\n` +
        `<polygon points="${points}" fill="${hex(green)}"/>\n` +
        `<circle cx="${sun.x}" cy="${sun.y}" r="${sun.r}" fill="${hex(yellow)}"/>\n` +
        '</svg>\n';
}

const [folder, ...sizes] = process.argv.slice(2);
for (const size of sizes) {
    if (size === 'svg')
        fs.writeFileSync(path.join(folder, 'icon.svg'), svg());
    else
        fs.writeFileSync(path.join(folder, `icon-${size}.png`), png(Number(size)));
}
