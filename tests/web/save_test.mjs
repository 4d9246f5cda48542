// Ctrl+S anywhere on the page: the picture shown as a download, the kit's own palette PNG.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {closePage, consoleLines, describePage, openPage, pressCtrl, tempFolder, waitForState, withoutFrames,} from './browser.mjs';
import {expected, height, palette, width} from './picture.mjs';
import {readPng} from './png.mjs';

// "" when the saved PNG is the kit's: 8-bit palette, the 16 colours, the picture's indices, and
// no chunk beyond the four it writes; else what differs.
function differenceFromKitPng(bytes) {
    const png = readPng(bytes);
    const chunks = png.chunks.map((c) => c.type).join(' ');
    if (chunks !== 'IHDR PLTE IDAT IEND') return `chunks ${chunks}`;
    const header = [...png.chunks[0].data];
    if (header.join() !== [0, 0, 2, 128, 0, 0, 1, 224, 8, 3, 0, 0, 0].join()) {
        return `header ${header}`;
    }
    if (JSON.stringify(png.palette) !== JSON.stringify(palette)) return `palette ${png.palette}`;
    // Every row unfiltered, as the kit writes it.
    for (let y = 0; y < height; ++y) {
        if (png.raw[y * (width + 1)] !== 0)
            return `row ${y} has filter ${png.raw[y * (width + 1)]}`;
    }
    const at = png.indices.findIndex((index, i) => index !== expected[i]);
    if (at < 0) return '';
    return `pixel (${at % width}, ${Math.floor(at / width)}) is colour ${png.indices[at]}, ` +
        `expected ${expected[at]}`;
}

let downloads, session;

// An empty downloads folder for the next test.
function clearDownloads() {
    fs.rmSync(downloads.dir, {recursive: true, force: true});
    fs.mkdirSync(downloads.dir);
}

// Presses Ctrl+S and waits for the download it starts to finish; returns its suggested name.
async function save(page) {
    let name;
    const done = new Promise((resolve, reject) => {
        const begin = (e) => {
            name = e.suggestedFilename;
        };
        const progress = (e) => {
            if (e.state === 'inProgress') return;
            session.off('Browser.downloadWillBegin', begin);
            session.off('Browser.downloadProgress', progress);
            if (e.state === 'completed')
                resolve();
            else
                reject(new Error(`the download ended ${e.state}`));
        };
        session.on('Browser.downloadWillBegin', begin);
        session.on('Browser.downloadProgress', progress);
    });
    await pressCtrl(page, 'KeyS');
    await done;
    return name;
}

describePage((origin, world) => {
    // After the browser has started: its downloads go to a folder of the test's own.
    before(async () => {
        downloads = tempFolder('intrf5tr-downloads-');
        session = await world.chromium.browser.target().createCDPSession();
        await session.send(
            'Browser.setDownloadBehavior',
            {behavior: 'allow', downloadPath: downloads.dir, eventsEnabled: true});
    });
    after(() => downloads?.remove());

    test(
        'saves intrf5tr-1.png, then intrf5tr-2.png, each the picture as the kit writes it; ' +
            'the picture stays savable once the program has ended',
        async () => {
            clearDownloads();
            const {page, seen} = await openPage(world.chromium.browser, origin.url(world.site));
            // The first from the line field, the second with the focus on the page itself.
            assert.equal(await save(page), 'intrf5tr-1.png');
            await page.$eval('#line', (field) => field.blur());
            assert.equal(await save(page), 'intrf5tr-2.png');
            // Saving leaves the program waiting for its line.
            assert.equal(await page.evaluate(() => document.body.dataset.state), 'reading');
            await page.focus('#line');
            await page.keyboard.press('Enter');
            await waitForState(page, ['ended']);
            assert.equal(await save(page), 'intrf5tr-3.png');
            const names = ['intrf5tr-1.png', 'intrf5tr-2.png', 'intrf5tr-3.png'];
            assert.deepEqual(fs.readdirSync(downloads.dir).sort(), names);
            for (const name of names) {
                assert.equal(
                    differenceFromKitPng(fs.readFileSync(path.join(downloads.dir, name))), '',
                    name);
            }
            const saved = (n) => ({
                kind: 'err',
                text: `intrf5tr: saved intrf5tr-${n}.png to the browser's downloads`
            });
            assert.deepEqual(await consoleLines(page), [
                saved(1),
                saved(2),
                {kind: 'in', text: ''},
                {kind: 'out', text: 'status = 0'},
                {kind: 'note', text: 'The program intrf5tr ended with status 0.'},
                saved(3),
            ]);
            await closePage(page, seen);
        });

    test('saves the whole picture before any frame has shown it', async () => {
        clearDownloads();
        const {page, seen} = await openPage(
            world.chromium.browser, origin.url(world.site), {prepare: withoutFrames});
        assert.equal(await save(page), 'intrf5tr-1.png');
        assert.equal(
            differenceFromKitPng(fs.readFileSync(path.join(downloads.dir, 'intrf5tr-1.png'))), '');
        await closePage(page, seen);
    });
});
