// Printing: the print keys and buttons ask the browser to print once each, and the browser's own
// PDF of the page holds the picture alone on one page, as wide as the last print asked where the
// paper holds it, unrotated, its pixels unchanged, with no text of the browser's around it.
import assert from 'node:assert/strict';

import {closePage, consoleLines, countPrints, describePage, kitLine, openPage, pressCtrl, test, withoutFrames} from './browser.mjs';
import {readPdf} from './pdf.mjs';
import {firstDifference} from './picture.mjs';

// In order on one page: what asks for the print (nothing on the fresh page), and the width then
// placed on Letter paper.
const ctrl = (code) => ({name: `Ctrl+${code}`, press: (page) => pressCtrl(page, code)});
const button = (key) =>
    ({name: `the button of ${key}`, press: (page) => page.click(`button[data-key="${key}"]`)});
const steps = [
    {ask: null, points: 324},
    {ask: ctrl('Digit2'), points: 144, said: '2 in wide'},
    {ask: ctrl('Digit7'), points: 504, said: '7 in wide'},
    {ask: ctrl('Digit4'), points: 324, said: '4.5 in wide'},
    {ask: ctrl('Digit2'), points: 144, said: '2 in wide'},
    {ask: ctrl('KeyP'), points: 324, said: '4.5 in wide'},
    {ask: button('7'), points: 504, said: '7 in wide'},
    {ask: button('2'), points: 144, said: '2 in wide'},
    {ask: button('4'), points: 324, said: '4.5 in wide'},
];

// Paper sizes in inches, in whole points as Chromium takes them (A5 is 148 x 210 mm); the widest
// picture a paper holds with the page's half-inch margins and room for its line saying so.
const letter = {
    name: 'Letter',
    width: 8.5,
    height: 11
};
const a5 = {
    name: 'A5',
    width: 420 / 72,
    height: 595 / 72
};
const a5Landscape = {
    name: 'A5 landscape',
    width: a5.height,
    height: a5.width
};
const held = (paper) => Math.min(paper.width - 1, (paper.height - 1.5) * 4 / 3) * 72;

// A paper and a print asked, and what one page of it must hold: the picture's width in points,
// and whether a line says the paper could not hold the width asked.
const papers = [
    {paper: a5, ask: ctrl('Digit7'), points: held(a5), note: true},
    {paper: a5Landscape, ask: ctrl('Digit7'), points: held(a5Landscape), note: true},
    {paper: a5, ask: ctrl('Digit4'), points: 324, note: false},
    {paper: a5Landscape, ask: ctrl('Digit4'), points: 324, note: false},
    {paper: letter, ask: ctrl('Digit7'), points: 504, note: false},
];

// The browser's PDF of the page on `paper` (Chromium with its header and footer of date, title,
// address and page number, where the page leaves them room).
async function pdfOf(world, page, paper) {
    const size = {width: `${paper.width}in`, height: `${paper.height}in`};
    const options = world.kind === 'chromium' ?
        {...size, displayHeaderFooter: true, preferCSSPageSize: false} :
        size;
    return readPdf(Buffer.from(await page.pdf(options)));
}

// Checks the PDF's one page: the picture alone (but for the page's own line when `note`),
// `points` wide, unrotated, unchanged.
async function checkPdf(world, page, {paper = letter, points, note = false}, where) {
    const pages = await pdfOf(world, page, paper);
    assert.equal(pages.length, 1, `${where}: pages`);
    assert.equal(pages[0].text, note, `${where}: text on the page`);
    assert.equal(pages[0].images.length, 1, where);
    const [image] = pages[0].images;
    assert.equal(image.width, 640, where);
    assert.equal(image.height, 480, where);
    assert.equal(image.interpolated, false, where);
    assert.equal(image.placed.rotated, false, where);
    assert.ok(
        Math.abs(image.placed.width - points) < 0.5, `${where}: ${image.placed.width} pt wide`);
    assert.ok(
        Math.abs(image.placed.height - points * 0.75) < 0.5,
        `${where}: ${image.placed.height} pt high`);
    // Inside the page's own half-inch margin, from the paper's top left corner.
    const top = paper.height * 72 - image.placed.y - image.placed.height;
    assert.ok(
        Math.abs(image.placed.x - 36) < 0.5 && Math.abs(top - 36) < 0.5,
        `${where}: placed ${image.placed.x} pt from the left, ${top} pt from the top`);
    assert.equal(firstDifference(image), '', where);
}

describePage((origin, world) => {
    test(
        'prints 4.5 in wide when fresh, then as wide as each print key or button asks',
        async () => {
            const {page, seen} =
                await openPage(world.browser, origin.url(world.site), {prepare: countPrints});
            let asked = 0;
            const said = [];
            for (const {ask, points, said: width} of steps) {
                if (ask) {
                    await ask.press(page);
                    asked += 1;
                    said.push(kitLine.printing(width));
                }
                const where = `after ${ask?.name ?? 'nothing'}`;
                assert.equal(await page.evaluate(() => window.printsAsked), asked, where);
                // The dialog opens with the width asked, not the one before.
                if (ask) {
                    assert.equal(
                        await page.evaluate(() => window.printWidths.at(-1)),
                        String(Math.round(points / 72 * 100)), where);
                }
                await checkPdf(world, page, {points}, where);
            }
            assert.deepEqual(await consoleLines(page), said);
            assert.equal(await page.evaluate(() => document.body.dataset.state), 'reading');
            await closePage(page, seen);
        });

    test(
        'prints on one page where the paper cannot hold the width, and says so there', async () => {
            const {page, seen} =
                await openPage(world.browser, origin.url(world.site), {prepare: countPrints});
            for (const {paper, ask, points, note} of papers) {
                await ask.press(page);
                await checkPdf(world, page, {paper, points, note}, `${ask.name} on ${paper.name}`);
            }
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
        await checkPdf(world, page, {points: 324}, 'fresh');
        await pressCtrl(page, 'Digit7');
        await checkPdf(world, page, {points: 504}, 'after Digit7');
        await closePage(page, seen);
    });
});
