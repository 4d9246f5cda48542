// Times pages side by side: from navigation start to the complete picture on the canvas (and to
// the end of the main thread's work on the frame that shows it), each
// in a fresh page (a new browser context, so nothing is cached) opened from disk, in headless
// Chromium and Firefox (INTRF5TR_BROWSERS=chromium or firefox: one of them). The pages take turns
// within each run, their order rotated from run to run, so that a busy machine slows each alike.
// Usage: node bench/web_load.mjs RUNS PAGE...   (web_load.sh passes the page and the floor)
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

import {browsers, openPage, startBrowser, tempFolder} from '../tests/web/browser.mjs';
import {expected, palette} from '../tests/web/picture.mjs';

const runs = Number(process.argv[2] ?? 20);
const pages = process.argv.slice(3);

// FNV-1a over the canvas's RGBA bytes, computed alike here and in the page.
function hash(bytes) {
    let h = 0x811c9dc5;
    for (let i = 0; i < bytes.length; ++i) h = Math.imul(h ^ bytes[i], 0x01000193) >>> 0;
    return h;
}
const picture = new Uint8Array(expected.length * 4);
expected.forEach((index, i) => picture.set([...palette[index], 255], i * 4));
const complete = hash(picture);

// In the page, before its own script: each picture handed to the canvas, when and which, and
// when the browser's main thread is done with the next frame after it (a task posted from that
// frame's animation callback runs once its style, layout and paint are), which is when it shows.
function watchCanvas(page) {
    return page.evaluateOnNewDocument((hashSource) => {
        const hashOf = new Function(`return ${hashSource}`)();
        const put = CanvasRenderingContext2D.prototype.putImageData;
        const frame = window.requestAnimationFrame.bind(window);
        window.canvasPuts = [];
        CanvasRenderingContext2D.prototype.putImageData = function(image, ...rest) {
            const at = performance.now();
            put.call(this, image, ...rest);
            const seen = {at, hash: hashOf(image.data)};
            window.canvasPuts.push(seen);
            frame(() => {
                const channel = new MessageChannel();
                channel.port1.onmessage = () => {
                    seen.shown = performance.now();
                };
                channel.port2.postMessage(0);
            });
        };
    }, hash.toString());
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b), mid = sorted.length >> 1;
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// Each page in a folder of the run's own, under its own file name.
const folder = tempFolder('intrf5tr-bench-');
const urls = pages.map((file, i) => {
    const copy = path.join(folder.dir, `${i}-${path.basename(file)}`);
    fs.copyFileSync(file, copy);
    return pathToFileURL(copy).href;
});

try {
    console.log(`${runs} fresh pages each, opened from disk, after one warm-up, in turns; ` +
                `from navigation start to the complete picture, ms`);
    for (const kind of browsers) {
        const browser = await startBrowser(kind);
        try {
            const times = pages.map(() => []);
            const shown = pages.map(() => []);
            for (let run = -1; run < runs; ++run) {
                for (let turn = 0; turn < pages.length; ++turn) {
                    const which = (turn + Math.max(run, 0)) % pages.length;
                    const context = await browser.context();
                    const {page} = await openPage(
                        browser, urls[which], {prepare: watchCanvas, context, wait: false});
                    await page.waitForFunction(
                        (want) => window.canvasPuts?.some((p) => p.hash === want && p.shown),
                        {timeout: 60000}, complete);
                    const puts = await page.evaluate(() => window.canvasPuts);
                    const put = puts.find((p) => p.hash === complete);
                    if (run >= 0) {
                        times[which].push(put.at);
                        shown[which].push(put.shown);
                    }
                    await context.close();
                }
            }
            const floor = median(times[times.length - 1]);
            const floorShown = median(shown[shown.length - 1]);
            pages.forEach((file, i) => {
                const t = times[i];
                console.log(`${kind.name.padEnd(9)} ${path.basename(file).padEnd(24)} median ${
                    median(t).toFixed(1).padStart(6)}  min ${
                    Math.min(...t).toFixed(1).padStart(6)}  max ${
                    Math.max(...t).toFixed(1).padStart(6)}  ${
                    (median(t) / floor).toFixed(2)} x the last page; its frame done ${
                    median(shown[i]).toFixed(1).padStart(6)}, ${
                    (median(shown[i]) / floorShown).toFixed(2)} x`);
            });
        } finally {
            await browser.close();
        }
    }
} finally {
    folder.remove();
}
