// Headless Chromium and Firefox for the page's tests, the page in a folder of its own (served by
// a private static server on 127.0.0.1, or opened from disk) and what a test watches on one page.
// Every test and hook is bounded, and a browser never outlives the test file that started it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test as nodeTest} from 'node:test';
import {fileURLToPath, pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));

// The page under test: INTRF5TR_PAGE, or the one scripts/build-web.sh leaves.
export const pagePath =
    path.resolve(process.env.INTRF5TR_PAGE ?? path.join(here, '../../build-web/intrf5tr.html'));

// A test or hook that takes longer has hung: several times the slowest one's normal time.
export const bound = 90000;

// A test of the page, bounded.
export function test(name, fn) {
    return nodeTest(name, {timeout: bound}, fn);
}

// The first of `names` (paths, or programs on PATH) that can be run.
function findProgram(names, what, variable) {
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
    throw new Error(`no ${what} found (tried ${names.join(', ')}): set ${variable} to its path`);
}

// A folder of the test's own, removed by the returned function.
export function tempFolder(prefix) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
    return {dir, remove: () => fs.rmSync(dir, {recursive: true, force: true})};
}

// Each browser started is ended when this process ends, however it ends short of SIGKILL; and
// where scripts/test-web.sh gives a folder for it, its process group is written there, so that
// the script ends it even then.
const running = new Set();
process.on('exit', () => {
    for (const child of running) {
        try {
            process.kill(-child.pid, 'SIGKILL');
        } catch {
            child.kill('SIGKILL');
        }
    }
});

function watchProcess(child) {
    if (!child?.pid) return () => {};
    running.add(child);
    const folder = process.env.INTRF5TR_WEB_PIDS;
    const file = folder ? path.join(folder, String(child.pid)) : null;
    if (file) fs.writeFileSync(file, '');
    return () => {
        running.delete(child);
        if (file) fs.rmSync(file, {force: true});
    };
}

// Ends `browser` within a few seconds: politely, else by killing its processes.
async function endBrowser(browser) {
    const child = browser.process();
    const closed = browser.close().then(() => true, () => false);
    const timely = await Promise.race([closed, new Promise((r) => setTimeout(r, 10000, false))]);
    if (!timely && child?.pid) {
        try {
            process.kill(-child.pid, 'SIGKILL');
        } catch {
            child.kill('SIGKILL');
        }
    }
}

// The browser's environment: a home, configuration and cache folder of its own, beside its
// profile, so that nothing it makes there (Chromium's crash reports, its NSS database, Firefox's
// cache, fontconfig's) lands in the user's home.
function privateHome(folder) {
    const env = {...process.env};
    for (const [name, sub] of [
             ['HOME', 'home'], ['XDG_CONFIG_HOME', 'config'], ['XDG_CACHE_HOME', 'cache'],
             ['XDG_DATA_HOME', 'data']]) {
        env[name] = path.join(folder, sub);
        fs.mkdirSync(env[name]);
    }
    return env;
}

// Every save goes to `downloads`, a folder of the test file's own. At a `density` of its own the
// browser draws as on such a screen: emulating the density instead (CDP's device metrics) lays the
// page out in CSS pixels and paints a canvas a whole number of them wide, which no screen does.
async function launchChromium(profile, downloads, density, env) {
    const args = [
        '--headless=new',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        `--user-data-dir=${profile}`,
        // A name that is not in a secure context, for the clipboard's refusal; still this machine.
        '--host-resolver-rules=MAP intrf5tr.test 127.0.0.1',
    ];
    // Chromium refuses to start as root with its sandbox; users run it as themselves.
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    if (density) args.push(`--force-device-scale-factor=${density}`);
    const executablePath = findProgram(
        process.env.CHROMIUM ? [process.env.CHROMIUM] :
                               ['chromium', 'chromium-browser', 'google-chrome'],
        'Chromium', 'CHROMIUM');
    const browser = await puppeteer.launch({executablePath, headless: true, args, env});
    return {
        browser,
        // A fresh profile for a page: its storage, permissions and downloads its own.
        context: () => browser.createBrowserContext(
            {downloadBehavior: {policy: 'allow', downloadPath: downloads}}),
    };
}

async function launchFirefox(profile, downloads, density, env) {
    const executablePath = findProgram(
        process.env.FIREFOX ? [process.env.FIREFOX] : ['firefox-esr', 'firefox'], 'Firefox',
        'FIREFOX');
    const browser = await puppeteer.launch({
        browser: 'firefox',
        executablePath,
        headless: true,
        userDataDir: profile,
        env,
        extraPrefsFirefox: {
            'browser.download.folderList': 2,
            'browser.download.dir': downloads,
            'browser.download.useDownloadDir': true,
            'browser.download.start_downloads_in_tmp_dir': false,
        },
    });
    return {browser, context: () => browser.createBrowserContext()};
}

// The browsers the tests run in: INTRF5TR_BROWSERS (a list of names, "chromium,firefox"), or both.
export const browsers = [
    {name: 'chromium', title: 'in Chromium', launch: launchChromium},
    {name: 'firefox', title: 'in Firefox', launch: launchFirefox},
].filter((b) => (process.env.INTRF5TR_BROWSERS ?? 'chromium,firefox').split(',').includes(b.name));

// One of `browsers`, headless with a fresh profile and a downloads folder of its own:
// {name, browser, context(), downloads, density, close()}. Chromium at `density` draws as a
// screen of that density does (openPage's scale must then be the same).
export async function startBrowser(kind, {density} = {}) {
    // The profile and the browser's own home in one folder.
    const profile = tempFolder(`intrf5tr-${kind.name}-`);
    const downloads = tempFolder('intrf5tr-downloads-');
    let started;
    try {
        const env = privateHome(profile.dir);
        const dir = path.join(profile.dir, 'profile');
        fs.mkdirSync(dir);
        started = await kind.launch(dir, downloads.dir, density, env);
    } catch (error) {
        profile.remove();
        downloads.remove();
        throw error;
    }
    const forget = watchProcess(started.browser.process());
    return {
        name: kind.name,
        density: kind.name === 'chromium' ? density : undefined,
        browser: started.browser,
        context: started.context,
        downloads: downloads.dir,
        close: async () => {
            await endBrowser(started.browser);
            forget();
            profile.remove();
            downloads.remove();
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
    const port = server.address().port;
    return {
        served: `http://127.0.0.1:${port}/intrf5tr.html`,
        // The same server under a name that is no secure context (Chromium maps it here).
        insecure: `http://intrf5tr.test:${port}/intrf5tr.html`,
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

// A file's tests of the page: `define(origin, world)` once for each browser of `only` (names;
// all of `browsers` by default) and each way the page is reached, with the browser and the site
// (world.browser, world.site) started before them and stopped after; world.kind names the browser.
// world.at(density) is the browser to open a page of that density in: Chromium started at it
// (once for the file), or Firefox, which takes the density page by page.
export function describePage(define, {only} = {}) {
    for (const kind of browsers) {
        if (only && !only.includes(kind.name)) continue;
        const dense = new Map();
        const world = {
            kind: kind.name,
            at: async (density) => {
                if (kind.name !== 'chromium') return world.browser;
                if (!dense.has(density)) dense.set(density, await startBrowser(kind, {density}));
                return dense.get(density);
            },
        };
        describe(`the page ${kind.title}`, () => {
            before(async () => {
                world.browser = await startBrowser(kind);
                world.site = await startSite();
            }, {timeout: bound});
            after(async () => {
                await world.site?.close();
                await world.browser?.close();
                for (const browser of dense.values()) await browser.close();
            }, {timeout: bound});
            for (const origin of origins) describe(origin.name, () => define(origin, world));
        });
    }
}

// Opens `url` in a new page of a fresh profile (world.browser.context()) at `scale` device
// pixels a CSS pixel. `prepare(page)` runs before the page loads (to take something away from
// it, say). Every dialog is counted and dismissed at once; every request that leaves the page is
// recorded. Waits until the program reads its input, has ended or could not run, unless `wait`
// is false. `context` opens it beside another page of the same profile.
export async function openPage(
    started, url,
    {scale = 1, width = 900, height = 800, prepare, wait = true, context, mobile = false} = {}) {
    context ??= await started.context();
    const page = await context.newPage();
    const seen = {dialogs: [], errors: [], requests: [], context};
    // Dismissed first: a page.evaluate before it would wait for the dialog forever.
    page.on('dialog', (dialog) => {
        seen.dialogs.push(`${dialog.type()}: ${dialog.message()}`);
        dialog.dismiss().catch(() => {});
    });
    page.on('pageerror', (error) => seen.errors.push(String(error)));
    page.on('request', (request) => {
        if (!/^(data|blob):/.test(request.url())) seen.requests.push(request.url());
    });
    if (started.density && started.density !== scale) {
        throw new Error(`a page at ${scale} in a browser started at ${started.density}`);
    }
    // 0: the density the browser was started at.
    await page.setViewport({
        width,
        height,
        deviceScaleFactor: started.density ? 0 : scale,
        isMobile: mobile,
        hasTouch: mobile
    });
    if (prepare) await prepare(page);
    await page.goto(url);
    if (wait) await waitForState(page, ['reading', 'ended', 'failed']);
    return {page, seen};
}

// Ends a test's page: no dialog may have opened and no error may have reached the page.
export async function closePage(page, seen, {keepContext = false} = {}) {
    assert.deepEqual(seen.dialogs, [], 'dialogs opened');
    assert.deepEqual(seen.errors, [], 'errors on the page');
    await page.close();
    if (!keepContext) await seen.context.close();
}

// Waits until the page's program is in one of `states` (the body's data-state): bounded well
// beyond a busy machine's few seconds.
export async function waitForState(page, states) {
    // Watched through the page's mutations, not its animation frames, which a test may stop.
    await page.waitForFunction(
        (wanted) => wanted.includes(document.body.dataset.state),
        {timeout: 30000, polling: 'mutation'}, states);
}

// What the page's console shows, line by line, each as {kind, text}: the program's standard
// output (out) and error (err), the kit's lines of what it did (ok) or could not do (err), the
// lines typed (in), and the page's own notes (note).
export async function consoleLines(page) {
    return page.$$eval(
        '#console > div',
        (lines) => lines.map((line) => ({kind: line.className, text: line.textContent})));
}

// Waits until the console holds `count` lines.
export async function waitForLines(page, count) {
    await page.waitForFunction(
        (n) => document.querySelectorAll('#console > div').length >= n,
        {timeout: 30000, polling: 'mutation'}, count);
}

// For `prepare`: the page never gets an animation frame, so the canvas shows nothing unless
// the kit draws it itself.
export function withoutFrames(page) {
    return page.evaluateOnNewDocument(() => {
        window.requestAnimationFrame = () => 0;
    });
}

// For `prepare`: a headless browser has no print dialog (and Firefox's real one would block the
// next input), so the page's print requests are counted instead, each with the print width the
// page has set by then (its html element's data-print), which the dialog would print.
export function countPrints(page) {
    return page.evaluateOnNewDocument(() => {
        window.printsAsked = 0;
        window.printWidths = [];
        window.print = () => {
            window.printsAsked += 1;
            window.printWidths.push(document.documentElement.dataset.print);
        };
    });
}

// Presses key `code` with Ctrl held.
export async function pressCtrl(page, code) {
    await page.keyboard.down('Control');
    await page.keyboard.press(code);
    await page.keyboard.up('Control');
}

// A save's name: the program's, the local date and time to the second, and a count from 2 for
// another save within that second.
export const savedName = /^intrf5tr-[0-9]{8}-[0-9]{6}(?:-[1-9][0-9]*)?\.png$/;

// The kit's line after a save, print or copy, as the console shows it.
export const kitLine = {
    saved: (name) => ({kind: 'ok', text: `intrf5tr: saved ${name} to the browser's downloads`}),
    // The line of a save under a name of its time, whichever.
    savedAny:
        /^intrf5tr: saved intrf5tr-[0-9]{8}-[0-9]{6}(?:-[1-9][0-9]*)?\.png to the browser's downloads$/,
    printing: (wide) => ({kind: 'ok', text: `intrf5tr: printing ${wide} through the browser`}),
    copied: {kind: 'ok', text: 'intrf5tr: copied the picture to the clipboard'},
};
