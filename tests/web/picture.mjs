// The picture the page must show, from the checked-in field, and comparisons with it.
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {readPng} from './png.mjs';

export const width = 640;
export const height = 480;

// The 16 colours as red, green, blue.
export const palette = [
    [0, 0, 0],
    [0, 0, 128],
    [0, 128, 0],
    [0, 128, 128],
    [128, 0, 0],
    [128, 0, 128],
    [128, 128, 0],
    [192, 192, 192],
    [128, 128, 128],
    [128, 128, 255],
    [128, 255, 128],
    [128, 255, 255],
    [255, 128, 128],
    [255, 128, 255],
    [255, 255, 0],
    [255, 255, 255],
];

const field =
    path.join(path.dirname(fileURLToPath(import.meta.url)), '../data/intensite_field.txt');

// Colour indices of the whole 640x480 surface, row by row: the field at x 1 to 299, y 1 to 199
// (tests/data/intensite_field.txt), black around it.
export const expected = (() => {
    const rows = fs.readFileSync(field, 'utf8').split('\n').filter((row) => row !== '');
    if (rows.length !== 199 || rows.some((row) => !/^[0-9a-f]{299}$/.test(row))) {
        throw new Error(`${field} must hold 199 rows of 299 hex digits`);
    }
    const indices = new Uint8Array(width * height);
    rows.forEach((row, y) => {
        for (let x = 0; x < 299; ++x) indices[(y + 1) * width + x + 1] = parseInt(row[x], 16);
    });
    return indices;
})();

// Where an RGB picture `got` (an object {width, height, rgb(x, y)}) differs from the expected
// picture drawn `block` device pixels a picture pixel: "" when every device pixel has its
// picture pixel's colour, else the first that does not.
export function firstDifference(got, block = 1) {
    if (got.width !== width * block || got.height !== height * block) {
        return `the picture is ${got.width}x${got.height}, expected ${width * block}x${
            height * block}`;
    }
    for (let y = 0; y < got.height; ++y) {
        for (let x = 0; x < got.width; ++x) {
            const index = expected[Math.floor(y / block) * width + Math.floor(x / block)];
            const want = palette[index], have = got.rgb(x, y);
            if (have[0] !== want[0] || have[1] !== want[1] || have[2] !== want[2]) {
                return `pixel (${x}, ${y}) is ${have.join(', ')}, expected ${
                           want.join(', ')} (colour ` +
                    `${index} of picture pixel (${Math.floor(x / block)}, ${
                           Math.floor(y / block)}))`;
            }
        }
    }
    return '';
}

// The canvas as the browser shows it, in device pixels: cut from a screenshot of the whole page
// where the canvas lies, so that a canvas off the device pixels' grid shows as blurred edges.
export async function shownPicture(page) {
    const at = await page.$eval('#picture', (canvas) => {
        const box = canvas.getBoundingClientRect();
        return {
            x: box.left + window.scrollX,
            y: box.top + window.scrollY,
            width: box.width,
            height: box.height,
            ratio: window.devicePixelRatio,
        };
    });
    const shot = readPng(Buffer.from(await page.screenshot({fullPage: true})));
    const left = Math.round(at.x * at.ratio), top = Math.round(at.y * at.ratio);
    const width = Math.round(at.width * at.ratio), height = Math.round(at.height * at.ratio);
    if (left + width > shot.width || top + height > shot.height) {
        throw new Error(
            `the picture (${JSON.stringify(at)}) is not all in the page's ` +
            `${shot.width}x${shot.height} screenshot`);
    }
    return {width, height, rgb: (x, y) => shot.rgb(left + x, top + y)};
}
