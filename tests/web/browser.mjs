// Headless Chromium for the page's tests, the page in a folder of its own (served by a private
// static server on 127.0.0.1, or opened from disk) and what a test watches on one page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe} from 'node:test';
import {fileURLToPath, pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));

// The page under test: INTRF5TR_PAGE, or the one scripts/build-web.sh leaves.
export const pagePath =
    path.resolve(process.env.INTRF5TR_PAGE ?? path.join(here, '../../build-web/intrf5tr.html'));

// CHROMIUM names the browser (a path, or a program on PATH); else the first Chromium on PATH.
function findChromium() {
    const names = process.env.CHROMIUM ? [process.env.CHROMIUM] :
                                         ['chromium', 'chromium-browser', 'google-chrome'];
    const folders = (process.env.PATH ?? '').split(path.delimiter).filter(Boolean);
    for (const name of names) {
        const candidates = name.includes('/') ? [name] : folders.map((dir) => path.join(dir, name));
        const found = candidates.find((file) => {
            try {
                fs.accessSync(file, fs.constants.X_OK);
                return fs.statSync(file).isFile();
            } catch {
                return false;
            }
        });
        if (found) return found;
    }
    throw new Error(`no Chromium found (tried ${names.join(', ')}): set CHROMIUM to its path`);
}

// A folder of the test's own, removed by the returned function.
export function tempFolder(prefix) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
    return {dir, remove: () => fs.rmSync(dir, {recursive: true, force: true})};
}

// Headless Chromium with a fresh profile; close() ends it and removes the profile.
export async function startBrowser() {
    const profile = tempFolder('intrf5tr-chromium-');
    const args = [
        '--headless=new',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        `--user-data-dir=${profile.dir}`,
    ];
    // Chromium refuses to start as root with its sandbox; users run it as themselves.
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    const browser = await puppeteer.launch({executablePath: findChromium(), headless: true, args});
    return {
        browser,
        close: async () => {
            await browser.close();
            profile.remove();
        },
    };
}

// The page alone in a folder, served as plain files on 127.0.0.1 (no special headers) and
// reachable as a file: URL. close() stops the server and removes the folder.
export async function startSite() {
    const folder = tempFolder('intrf5tr-site-');
    fs.copyFileSync(pagePath, path.join(folder.dir, 'intrf5tr.html'));
    const types = {'.html': 'text/html; charset=utf-8'};
    const server = http.createServer((request, response) => {
        const name = path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
        const file = path.join(folder.dir, name);
        if (!file.startsWith(folder.dir + path.sep) || !fs.existsSync(file) ||
            !fs.statSync(file).isFile()) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(
            200, {'Content-Type': types[path.extname(file)] ?? 'application/octet-stream'});
        fs.createReadStream(file).pipe(response);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return {
        served: `http://127.0.0.1:${server.address().port}/intrf5tr.html`,
        onDisk: pathToFileURL(path.join(folder.dir, 'intrf5tr.html')).href,
        close: async () => {
            server.closeAllConnections();
            await new Promise((resolve) => server.close(resolve));
            folder.remove();
        },
    };
}

// The ways the page can be reached, for tables of cases.
export const origins = [
    {name: 'served from 127.0.0.1', url: (site) => site.served},
    {name: 'opened from disk', url: (site) => site.onDisk},
];

// A file's tests of the page: `define(origin, world)` once for each way the page is reached,
// with Chromium and the site (world.chromium, world.site) started before them and stopped after.
export function describePage(define) {
    const world = {};
    describe('the page', () => {
        before(async () => {
            world.chromium = await startBrowser();
            world.site = await startSite();
        });
        after(async () => {
            await world.site?.close();
            await world.chromium?.close();
        });
        for (const origin of origins) describe(origin.name, () => define(origin, world));
    });
}

// Opens `url` in a new page at `scale` device pixels a CSS pixel. `prepare(page)` runs before
// the page loads (to take something away from it, say). Every dialog is counted and dismissed
// at once; every request that leaves the page is recorded. Waits until the program reads its
// input, has ended or could not run, unless `wait` is false.
export async function openPage(browser, url, {scale = 1, prepare, wait = true} = {}) {
    const page = await browser.newPage();
    const seen = {dialogs: [], errors: [], requests: []};
    // Dismissed first: a page.evaluate before it would wait for the dialog forever.
    page.on('dialog', (dialog) => {
        seen.dialogs.push(`${dialog.type()}: ${dialog.message()}`);
        dialog.dismiss().catch(() => {});
    });
    page.on('pageerror', (error) => seen.errors.push(String(error)));
    page.on('request', (request) => {
        if (!/^(data|blob):/.test(request.url())) seen.requests.push(request.url());
    });
    await page.setViewport({width: 900, height: 800, deviceScaleFactor: scale});
    if (prepare) await prepare(page);
    await page.goto(url);
    if (wait) await waitForState(page, ['reading', 'ended', 'failed']);
    return {page, seen};
}

// Ends a test's page: no dialog may have opened and no error may have reached the page.
export async function closePage(page, seen) {
    assert.deepEqual(seen.dialogs, [], 'dialogs opened');
    assert.deepEqual(seen.errors, [], 'errors on the page');
    await page.close();
}

// Waits until the page's program is in one of `states` (the body's data-state).
export async function waitForState(page, states) {
    // Watched through the page's mutations, not its animation frames, which a test may stop.
    await page.waitForFunction(
        (wanted) => wanted.includes(document.body.dataset.state),
        {timeout: 10000, polling: 'mutation'}, states);
}

// What the page's console shows, line by line, each as {kind, text}: the program's standard
// output (out) and error (err), the lines typed (in), and the page's own notes (note).
export async function consoleLines(page) {
    return page.$$eval(
        '#console > div',
        (lines) => lines.map((line) => ({kind: line.className, text: line.textContent})));
}

// For `prepare`: the page never gets an animation frame, so the canvas shows nothing unless
// the kit draws it itself.
export function withoutFrames(page) {
    return page.evaluateOnNewDocument(() => {
        window.requestAnimationFrame = () => 0;
    });
}

// Presses key `code` with Ctrl held.
export async function pressCtrl(page, code) {
    await page.keyboard.down('Control');
    await page.keyboard.press(code);
    await page.keyboard.up('Control');
}
