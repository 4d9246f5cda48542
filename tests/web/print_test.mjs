// Printing: the print keys ask the browser to print once each, and Chromium's own PDF of the
// page holds the picture alone, as wide as the last key asked, unrotated, its pixels unchanged.
import assert from 'node:assert/strict';


import {closePage, consoleLines, describePage, openPage, pressCtrl, withoutFrames} from './browser.mjs';
import {readPdf} from './pdf.mjs';
import {firstDifference} from './picture.mjs';

// In order on one page: the key pressed (none on the fresh page) and the width then placed.
const steps = [
    {key: null, points: 324, said: null},
    {key: 'Digit2', points: 144, said: '2 in wide'},
    {key: 'Digit7', points: 504, said: '7 in wide'},
    {key: 'Digit4', points: 324, said: '4.5 in wide'},
    {key: 'Digit2', points: 144, said: '2 in wide'},
    {key: 'KeyP', points: 324, said: '4.5 in wide'},
];

// A headless browser has no print dialog: the page's print request is counted instead.
async function countPrints(page) {
    await page.evaluateOnNewDocument(() => {
        window.printsAsked = 0;
        window.print = () => {
            window.printsAsked += 1;
        };
    });
}

// Checks Chromium's PDF of the page: the picture alone, `points` wide, unrotated, unchanged.
async function checkPdf(page, points, where) {
    const pages = readPdf(Buffer.from(await page.pdf()));
    assert.equal(pages.length, 1, where);
    assert.equal(pages[0].text, false, where);
    assert.equal(pages[0].images.length, 1, where);
    const [image] = pages[0].images;
    assert.equal(image.width, 640, where);
    assert.equal(image.height, 480, where);
    assert.equal(image.interpolated, false, where);
    assert.equal(image.placed.rotated, false, where);
    assert.ok(
        Math.abs(image.placed.width - points) < 0.01, `${where}: ${image.placed.width} pt wide`);
    assert.ok(
        Math.abs(image.placed.height - points * 0.75) < 0.01,
        `${where}: ${image.placed.height} pt high`);
    assert.equal(firstDifference(image), '', where);
}

describePage((origin, world) => {
    test('prints 4.5 in wide when fresh, then as wide as each print key asks', async () => {
        const {page, seen} =
            await openPage(world.browser, origin.url(world.site), {prepare: countPrints});
        let asked = 0;
        const said = [];
        for (const {key, points, said: width} of steps) {
            if (key) {
                await pressCtrl(page, key);
                asked += 1;
                said.push({kind: 'err', text: `intrf5tr: printing ${width} through the browser`});
            }
            const where = `after ${key ?? 'nothing'}`;
            assert.equal(await page.evaluate(() => window.printsAsked), asked, where);
            await checkPdf(page, points, where);
        }
        assert.deepEqual(await consoleLines(page), said);
        assert.equal(await page.evaluate(() => document.body.dataset.state), 'reading');
        await closePage(page, seen);
    });

    test('prints the whole picture before any frame has shown it', async () => {
        const {page, seen} = await openPage(world.browser, origin.url(world.site), {
            prepare: async (page) => {
                await countPrints(page);
                await withoutFrames(page);
            },
        });
        // The browser's own print command, then a print key.
        await checkPdf(page, 324, 'fresh');
        await pressCtrl(page, 'Digit7');
        await checkPdf(page, 504, 'after Digit7');
        await closePage(page, seen);
    });
});
