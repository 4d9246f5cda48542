// Times the page: from navigation start to the complete picture on its canvas, in fresh pages
// (a new browser context each, so nothing is cached), served from 127.0.0.1 and opened from disk,
// in headless Chromium and Firefox (INTRF5TR_BROWSERS=chromium or firefox: one of them).
// Usage: node bench/web_load.mjs [RUNS]   (the page: INTRF5TR_PAGE, or build-web/intrf5tr.html)
import {browsers, openPage, origins, startBrowser, startSite} from '../tests/web/browser.mjs';
import {expected, palette} from '../tests/web/picture.mjs';

const runs = Number(process.argv[2] ?? 20);

// FNV-1a over the canvas's RGBA bytes, computed alike here and in the page.
function hash(bytes) {
    let h = 0x811c9dc5;
    for (let i = 0; i < bytes.length; ++i) h = Math.imul(h ^ bytes[i], 0x01000193) >>> 0;
    return h;
}
const picture = new Uint8Array(expected.length * 4);
expected.forEach((index, i) => picture.set([...palette[index], 255], i * 4));
const complete = hash(picture);

// In the page, before its own script: each picture handed to the canvas, when and which.
function watchCanvas(page) {
    return page.evaluateOnNewDocument((hashSource) => {
        const hashOf = new Function(`return ${hashSource}`)();
        // When the program's WebAssembly was ready (main starts then) and when the program
        // first waited for input (its painting done).
        window.states = {};
        const instantiate = WebAssembly.instantiate;
        WebAssembly.instantiate = (...args) => instantiate(...args).then((got) => {
            window.states.compiled = performance.now();
            return got;
        });
        new MutationObserver(() => {
            window.states[document.body.dataset.state] ??= performance.now();
        }).observe(document, {subtree: true, attributes: true, attributeFilter: ['data-state']});
        const put = CanvasRenderingContext2D.prototype.putImageData;
        window.canvasPuts = [];
        CanvasRenderingContext2D.prototype.putImageData = function(image, ...rest) {
            const at = performance.now();
            put.call(this, image, ...rest);
            window.canvasPuts.push({at, hash: hashOf(image.data)});
        };
    }, hash.toString());
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b), mid = sorted.length >> 1;
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

const columns = [
    ['picture median', 14], ['min', 7], ['max', 7], ['page loaded', 12], ['wasm ready', 11],
    ['waits for line', 15]
];
const row = (cells) => cells.map((cell, i) => String(cell).padStart(columns[i][1])).join(' ');

const site = await startSite();
try {
    console.log(
        `${runs} fresh pages each, after one warm-up; medians (and the picture's min and ` +
        `max) from navigation start, ms`);
    console.log(`${''.padEnd(34)} ${row(columns.map(([name]) => name))}`);
    for (const kind of browsers) {
        const browser = await startBrowser(kind);
        try {
            for (const origin of origins) {
                const picture = [], loaded = [], started = [], waiting = [];
                for (let run = -1; run < runs; ++run) {
                    const context = await browser.context();
                    const {page} =
                        await openPage(browser, origin.url(site), {prepare: watchCanvas, context});
                    // The program waits for its line before its first frame is drawn.
                    await page.waitForFunction(
                        (want) => window.canvasPuts.some((p) => p.hash === want), {timeout: 10000},
                        complete);
                    const got = await page.evaluate(
                        () => ({
                            puts: window.canvasPuts,
                            states: window.states,
                            loaded: performance.getEntriesByType('navigation')[0].loadEventEnd,
                        }));
                    if (run >= 0) {
                        picture.push(got.puts.find((p) => p.hash === complete).at);
                        loaded.push(got.loaded);
                        started.push(got.states.compiled);
                        waiting.push(got.states.reading);
                    }
                    await context.close();
                }
                const ms = (v) => v.toFixed(1);
                console.log(`${`${kind.name}, ${origin.name}`.padEnd(34)} ${row([
                    ms(median(picture)), ms(Math.min(...picture)), ms(Math.max(...picture)),
                    ms(median(loaded)), ms(median(started)), ms(median(waiting))
                ])}`);
            }
        } finally {
            await browser.close();
        }
    }
} finally {
    await site.close();
}
