// Saving: Ctrl+S anywhere on the page, or its Save button, downloads the picture shown, the kit's
// own palette PNG, under the name the console says, which is the one the browser writes: a name of
// the save's own time, whatever the page's origin, reloads, tabs and storage.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import {closePage, consoleLines, describePage, kitLine, openPage, origins, pressCtrl, savedName, test, waitForLines, waitForState, withoutFrames} from './browser.mjs';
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

// For `prepare`: the page's clock stopped at 1 January 2027, 01:59:59 local time.
function stopClock(page) {
    return page.evaluateOnNewDocument(() => {
        const Real = Date, at = new Real(2027, 0, 1, 1, 59, 59).getTime();
        globalThis.Date = class extends Real {
            constructor(...args) {
                super(...(args.length ? args : [at]));
            }
            static now() {
                return at;
            }
        };
    });
}

// For `prepare`: the page's storage refused, as a private window or the browser's settings do.
function refuseStorage(page) {
    return page.evaluateOnNewDocument(() => {
        Object.defineProperty(window, 'localStorage', {
            get() {
                throw new DOMException('The operation is insecure.', 'SecurityError');
            },
        });
    });
}

// Until the clock is in a second after `since` (Date.now()): a person does not save from two
// pages that share no storage within one second, which would give both the same name.
async function nextSecond(since) {
    const wait = (Math.floor(since / 1000) + 1) * 1000 + 20 - Date.now();
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
}

// The kit's lines of the page's console, its notes left out.
async function kitLines(page) {
    return (await consoleLines(page)).filter((line) => line.kind !== 'note');
}

describePage((origin, world) => {
    test(
        'saves under names of the save\'s time, each the picture as the kit writes it; the ' +
            'picture stays savable once the program has ended',
        async () => {
            emptyDownloads(world);
            const {page, seen} = await openPage(world.browser, origin.url(world.site));
            // The first from the line field, the second with the focus on the page itself,
            // the third from the button.
            const names = [await saving(world, ctrlS(page))];
            await page.$eval('#line', (field) => field.blur());
            names.push(await saving(world, ctrlS(page)));
            names.push(await saving(world, saveButton(page)));
            // A mouse's press of a button gives the keyboard back to the line.
            assert.equal(await page.evaluate(() => document.activeElement.id), 'line');
            // Saving leaves the program waiting for its line.
            assert.equal(await page.evaluate(() => document.body.dataset.state), 'reading');
            await page.focus('#line');
            await page.keyboard.press('Enter');
            await waitForState(page, ['ended']);
            names.push(await saving(world, ctrlS(page)));
            for (const name of names) assert.match(name, savedName);
            assert.equal(new Set(names).size, 4, names.join(', '));
            assert.deepEqual(finished(world.browser.downloads), [...names].sort());
            for (const name of names) {
                const bytes = fs.readFileSync(path.join(world.browser.downloads, name));
                assert.equal(differenceFromKitPng(bytes), '', name);
            }
            assert.deepEqual(await kitLines(page), [
                kitLine.saved(names[0]),
                kitLine.saved(names[1]),
                kitLine.saved(names[2]),
                {kind: 'in', text: ''},
                {kind: 'out', text: 'status = 0'},
                kitLine.saved(names[3]),
            ]);
            await closePage(page, seen);
        });

    test('saves the whole picture before any frame has shown it', async () => {
        emptyDownloads(world);
        const {page, seen} =
            await openPage(world.browser, origin.url(world.site), {prepare: withoutFrames});
        const name = await saving(world, ctrlS(page));
        assert.match(name, savedName);
        assert.equal(
            differenceFromKitPng(fs.readFileSync(path.join(world.browser.downloads, name))), '');
        await closePage(page, seen);
    });

    test(
        'names saves within one second by the date and time, then a count, after a reload, in ' +
            'a second tab, and where the page\'s storage is refused',
        async () => {
            for (const refused of [false, true]) {
                emptyDownloads(world);
                const url = origin.url(world.site);
                const prepare = async (page) => {
                    await stopClock(page);
                    if (refused) await refuseStorage(page);
                };
                const first = await openPage(world.browser, url, {prepare});
                const names = [await saving(world, ctrlS(first.page))];
                names.push(await saving(world, saveButton(first.page)));
                if (!refused) {
                    // A reload and another tab of the same storage count on.
                    await first.page.reload();
                    await waitForState(first.page, ['reading']);
                    names.push(await saving(world, ctrlS(first.page)));
                    const second =
                        await openPage(world.browser, url, {prepare, context: first.seen.context});
                    names.push(await saving(world, saveButton(second.page)));
                    assert.deepEqual(await kitLines(second.page), [kitLine.saved(names[3])]);
                    await closePage(second.page, second.seen, {keepContext: true});
                }
                const stamp = 'intrf5tr-20270101-015959';
                assert.deepEqual(
                    names,
                    [`${stamp}.png`, `${stamp}-2.png`, `${stamp}-3.png`, `${stamp}-4.png`].slice(
                        0, names.length),
                    refused ? 'storage refused' : 'storage allowed');
                await closePage(first.page, first.seen);
            }
        });

    test(
        'writes the name it says, after a save of the page from the other origin, a reload, ' +
            'in a second tab and where the page\'s storage is refused',
        async () => {
            emptyDownloads(world);
            const other = origins.find((o) => o.name !== origin.name).url(world.site);
            const elsewhere = await openPage(world.browser, other);
            let last = Date.now();
            await saving(world, ctrlS(elsewhere.page));
            await closePage(elsewhere.page, elsewhere.seen);
            // What a person does in turn, each save's name the one the console says; `alone`:
            // the page shares no storage with the one that saved last.
            const url = origin.url(world.site);
            const a = await openPage(world.browser, url);
            const b = await openPage(world.browser, url, {context: a.seen.context});
            const c = await openPage(world.browser, url, {prepare: refuseStorage});
            const steps = [
                {name: 'after the other origin', page: a.page, alone: true},
                {name: 'after a reload', page: a.page, reload: true},
                {name: 'in a second tab', page: b.page},
                {name: 'with the storage refused', page: c.page, alone: true},
                {
                    name: 'with the storage refused, after a reload',
                    page: c.page,
                    reload: true,
                    alone: true
                },
            ];
            for (const step of steps) {
                if (step.reload) {
                    await step.page.reload();
                    await waitForState(step.page, ['reading']);
                }
                if (step.alone) await nextSecond(last);
                const name = await saving(world, ctrlS(step.page));
                last = Date.now();
                assert.deepEqual(
                    (await kitLines(step.page)).at(-1), kitLine.saved(name), step.name);
                assert.match(name, savedName, step.name);
            }
            await closePage(b.page, b.seen, {keepContext: true});
            await closePage(a.page, a.seen);
            await closePage(c.page, c.seen);
        });
});

// Firefox opens its downloads panel at each save, which takes the keyboard from the page.
describePage((origin, world) => {
    test(
        'after a save the page says how to give the keyboard back, and its buttons still save',
        async () => {
            emptyDownloads(world);
            const {page, seen} = await openPage(world.browser, origin.url(world.site));
            const name = await saving(world, saveButton(page));
            await waitForLines(page, 2);
            assert.equal(await page.evaluate(() => document.hasFocus()), false);
            assert.deepEqual(await consoleLines(page), [
                kitLine.saved(name),
                {
                    kind: 'note',
                    text: 'The browser\'s downloads panel has the keyboard now: press Escape, ' +
                        'or click the page, to give it back.'
                },
            ]);
            assert.match(await saving(world, saveButton(page)), savedName);
            await closePage(page, seen);
        });
}, {only: ['firefox']});
