// Saving: Ctrl+S anywhere on the page, or its Save button, downloads the picture shown, the kit's
// own palette PNG, under the name the console says, which is the one the browser writes: the
// count goes on across reloads and tabs.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import {closePage, consoleLines, describePage, kitLine, openPage, pressCtrl, test, waitForLines, waitForState, withoutFrames} from './browser.mjs';
import {expected, height, palette, width} from './picture.mjs';
import {readPng} from './png.mjs';

// "" when the saved PNG is the kit's: 8-bit palette, the 16 colours, the picture's indices, and
// no chunk beyond the four it writes; else what differs.
export function differenceFromKitPng(bytes) {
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

// The files a download folder holds, those still being written left out.
function finished(folder) {
    return fs.readdirSync(folder).filter((name) => !/\.(crdownload|part)$/.test(name)).sort();
}

// Does `action` and waits until it has written one more file into the browser's downloads
// folder, whole; returns the file's name.
async function saving(world, action) {
    const folder = world.browser.downloads, before = finished(folder);
    await action();
    const deadline = Date.now() + 10000;
    for (let size = -1;;) {
        const added = finished(folder).filter((name) => !before.includes(name));
        assert.ok(added.length <= 1, `one save wrote ${added.join(', ')}`);
        if (added.length === 1) {
            const now = fs.statSync(path.join(folder, added[0])).size;
            if (now > 0 && now === size) return added[0];
            size = now;
        }
        assert.ok(Date.now() < deadline, 'no download within 10 s');
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}

const ctrlS = (page) => () => pressCtrl(page, 'KeyS');
const saveButton = (page) => () => page.click('button[data-key="s"]');

function emptyDownloads(world) {
    for (const name of fs.readdirSync(world.browser.downloads)) {
        fs.rmSync(path.join(world.browser.downloads, name), {force: true});
    }
}

describePage((origin, world) => {
    test(
        'saves intrf5tr-1.png, then intrf5tr-2.png, each the picture as the kit writes it; ' +
            'the picture stays savable once the program has ended',
        async () => {
            emptyDownloads(world);
            const {page, seen} = await openPage(world.browser, origin.url(world.site));
            // The first from the line field, the second with the focus on the page itself,
            // the third from the button.
            assert.equal(await saving(world, ctrlS(page)), 'intrf5tr-1.png');
            await page.$eval('#line', (field) => field.blur());
            assert.equal(await saving(world, ctrlS(page)), 'intrf5tr-2.png');
            assert.equal(await saving(world, saveButton(page)), 'intrf5tr-3.png');
            // A mouse's press of a button gives the keyboard back to the line.
            assert.equal(await page.evaluate(() => document.activeElement.id), 'line');
            // Saving leaves the program waiting for its line.
            assert.equal(await page.evaluate(() => document.body.dataset.state), 'reading');
            await page.focus('#line');
            await page.keyboard.press('Enter');
            await waitForState(page, ['ended']);
            assert.equal(await saving(world, ctrlS(page)), 'intrf5tr-4.png');
            const names = [1, 2, 3, 4].map((n) => `intrf5tr-${n}.png`);
            assert.deepEqual(finished(world.browser.downloads), names);
            for (const name of names) {
                const bytes = fs.readFileSync(path.join(world.browser.downloads, name));
                assert.equal(differenceFromKitPng(bytes), '', name);
            }
            const lines = (await consoleLines(page)).filter((line) => line.kind !== 'note');
            assert.deepEqual(lines, [
                kitLine.saved(1),
                kitLine.saved(2),
                kitLine.saved(3),
                {kind: 'in', text: ''},
                {kind: 'out', text: 'status = 0'},
                kitLine.saved(4),
            ]);
            await closePage(page, seen);
        });

    test('saves the whole picture before any frame has shown it', async () => {
        emptyDownloads(world);
        const {page, seen} =
            await openPage(world.browser, origin.url(world.site), {prepare: withoutFrames});
        const name = await saving(world, ctrlS(page));
        assert.equal(name, 'intrf5tr-1.png');
        assert.equal(
            differenceFromKitPng(fs.readFileSync(path.join(world.browser.downloads, name))), '');
        await closePage(page, seen);
    });

    test(
        'names each save as the browser writes it, counting on after a reload and in a ' +
            'second tab of the same profile',
        async () => {
            emptyDownloads(world);
            const url = origin.url(world.site);
            const first = await openPage(world.browser, url);
            assert.equal(await saving(world, ctrlS(first.page)), 'intrf5tr-1.png');
            await first.page.reload();
            await waitForState(first.page, ['reading']);
            assert.equal(await saving(world, ctrlS(first.page)), 'intrf5tr-2.png');
            const second = await openPage(world.browser, url, {context: first.seen.context});
            assert.equal(await saving(world, saveButton(second.page)), 'intrf5tr-3.png');
            assert.equal(await saving(world, ctrlS(first.page)), 'intrf5tr-4.png');
            assert.deepEqual(
                (await consoleLines(second.page)).filter((l) => l.kind !== 'note'),
                [kitLine.saved(3)]);
            assert.deepEqual(
                (await consoleLines(first.page)).filter((l) => l.kind !== 'note'),
                [kitLine.saved(2), kitLine.saved(4)]);
            await closePage(second.page, second.seen, {keepContext: true});
            await closePage(first.page, first.seen);
        });
});

// Firefox opens its downloads panel at each save, which takes the keyboard from the page.
describePage((origin, world) => {
    test(
        'after a save the page says how to give the keyboard back, and its buttons still save',
        async () => {
            emptyDownloads(world);
            const {page, seen} = await openPage(world.browser, origin.url(world.site));
            assert.equal(await saving(world, saveButton(page)), 'intrf5tr-1.png');
            await waitForLines(page, 2);
            assert.equal(await page.evaluate(() => document.hasFocus()), false);
            assert.deepEqual(await consoleLines(page), [
                kitLine.saved(1),
                {
                    kind: 'note',
                    text: 'The browser\'s downloads panel has the keyboard now: press Escape, ' +
                        'or click the page, to give it back.'
                },
            ]);
            assert.equal(await saving(world, saveButton(page)), 'intrf5tr-2.png');
            await closePage(page, seen);
        });
}, {only: ['firefox']});
