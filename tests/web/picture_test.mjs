// The canvas as each browser shows it, on screens as people have them: the whole picture exactly,
// each picture pixel a uniform block of whole device pixels, the page laid out for the screen and
// opened with the picture and its controls in view, the picture's box sized before any frame.
import assert from 'node:assert/strict';

import {closePage, describePage, openPage, test, withoutFrames} from './browser.mjs';
import {firstDifference, shownPicture} from './picture.mjs';

// A window of `view` CSS pixels at `density` device pixels a CSS pixel (the screen's density
// times the page's zoom), and the block of device pixels each picture pixel must fill: the
// largest whole number not above the density at which the picture fits the width and the height
// below the heading. `row`: the picture's buttons in one row.
const views = [
    ...[1, 1.25, 1.5, 2, 2.625, 3, 4].map((density) => ({
                                              name: `at density ${density}`,
                                              view: [900, 800],
                                              density,
                                              block: Math.floor(density),
                                          })),
    ...[0.7, 1.75].map((zoom) => ({
                           name: `zoomed to ${Math.round(zoom * 100)} % on a 1920 x 1080 screen`,
                           view: [Math.round(1920 / zoom), Math.round(1080 / zoom)],
                           density: zoom,
                           block: 1,
                       })),
    {name: 'in a window 600 px wide at density 2', view: [600, 800], density: 2, block: 1},
    {name: 'in a window 560 px high at density 2', view: [1000, 560], density: 2, block: 1},
    // 2x2 blocks would end 4 px above the window's bottom, inside the page's own margin.
    {name: 'in a window 573 px high at density 2', view: [900, 573], density: 2, block: 1},
    {name: 'on a 1366 x 768 laptop at 150 %', view: [911, 420], density: 1.5, block: 1},
    {name: 'on a phone held sideways', view: [740, 360], density: 3, block: 1, mobile: true},
    {
        name: 'on a phone 360 px wide at density 3',
        view: [360, 740],
        density: 3,
        block: 1,
        mobile: true
    },
    {name: 'on a 1280 x 800 screen', view: [1280, 800], density: 1, block: 1, row: true},
];

// A window resized in turn (CSS pixels), and the block each picture pixel must then fill.
const refits = [
    {
        density: 2,
        steps: [
            {view: [900, 800], block: 2},
            {view: [600, 800], block: 1},
            {view: [1000, 560], block: 1},
            {view: [900, 800], block: 2},
        ],
    },
    {
        density: 1.5,
        steps: [
            {view: [911, 420], block: 1},
            {view: [900, 800], block: 1},
            {view: [911, 420], block: 1},
        ],
    },
];

describePage((origin, world) => {
    // Where the page comes from changes nothing of its layout: the screens from disk alone.
    for (const {name, view, density, block, mobile, row} of origin.name === 'opened from disk' ?
             views :
             []) {
        test(
            `shows the whole picture in ${block}x${block} blocks ${name}, and its controls, ` +
                'in view at load',
            async () => {
                const {page, seen} =
                    await openPage(await world.at(density), origin.url(world.site), {
                        scale: density,
                        width: view[0],
                        height: view[1],
                        // Firefox's driver plays no phone: its page is only as narrow.
                        mobile: mobile && world.kind === 'chromium',
                    });
                const layout = await page.evaluate(() => {
                    const box = (e) => e.getBoundingClientRect();
                    const canvas = box(document.getElementById('picture'));
                    const controls =
                        [...document.querySelectorAll('#controls button, #line, #send')];
                    return {
                        scrolled: [window.scrollX, window.scrollY],
                        zoomed: window.visualViewport?.scale ?? 1,
                        wide: document.documentElement.scrollWidth,
                        view: window.innerWidth,
                        height: window.innerHeight,
                        canvas: {
                            left: canvas.left,
                            top: canvas.top,
                            bottom: canvas.bottom,
                            right: canvas.right,
                            width: canvas.width
                        },
                        // Where the page's margin and the heading leave the picture room.
                        room: {
                            left: box(document.querySelector('h1')).left,
                            top: box(document.getElementById('about')).bottom,
                        },
                        lowest: Math.max(...controls.map((e) => box(e).bottom)),
                        rows: new Set([...document.querySelectorAll('#controls button')].map(
                                          (e) => box(e).top))
                                  .size,
                        text:
                            parseFloat(getComputedStyle(document.getElementById('line')).fontSize),
                        column: box(document.querySelector('.entry')).width,
                        beside: document.body.dataset.layout === 'beside',
                    };
                });
                assert.deepEqual(layout.scrolled, [0, 0], 'scrolled at load');
                assert.equal(layout.zoomed, 1, 'zoomed out by the browser');
                assert.ok(layout.wide <= layout.view, `${layout.wide} px wide in ${layout.view}`);
                // Moved onto a whole device pixel forwards, never into the margin or the heading.
                assert.ok(
                    layout.canvas.left >= layout.room.left && layout.canvas.top >= layout.room.top,
                    `the picture at (${layout.canvas.left}, ${layout.canvas.top}), the page's ` +
                        `room from (${layout.room.left}, ${layout.room.top})`);
                assert.ok(
                    layout.canvas.bottom <= layout.height,
                    `the picture ends at ${layout.canvas.bottom} px of ${layout.height}`);
                assert.ok(
                    layout.lowest <= layout.height,
                    `the controls end at ${layout.lowest} px of ${layout.height}`);
                if (row) assert.equal(layout.rows, 1, 'rows of buttons');
                assert.ok(layout.text >= 14, `text of ${layout.text} px`);
                if (!layout.beside) {
                    assert.ok(
                        layout.column >= layout.canvas.width - 0.5,
                        'the line narrower than the picture');
                }
                assert.ok(
                    Math.abs(layout.canvas.width * density - 640 * block) < 1,
                    `the canvas is ${layout.canvas.width} px wide`);
                assert.equal(firstDifference(await shownPicture(page), block), '');
                await closePage(page, seen);
            });
    }

    // What the program painted is on the canvas as soon as it waits for its line, not a frame
    // later: with no animation frame at all, the whole picture.
    test('shows the whole picture once the program waits, before any animation frame', async () => {
        const {page, seen} =
            await openPage(await world.at(1), origin.url(world.site), {prepare: withoutFrames});
        assert.equal(firstDifference(await shownPicture(page)), '');
        await closePage(page, seen);
    });

    // In a window too short for the picture and its line, the line takes the focus at the first
    // wait without scrolling the picture away.
    test('stays where it is when the line below the fold takes the focus', async () => {
        const {page, seen} =
            await openPage(world.browser, origin.url(world.site), {width: 900, height: 300});
        assert.equal(await page.evaluate(() => document.activeElement.id), 'line');
        assert.ok(
            await page.$eval('#line', (field) => field.getBoundingClientRect().top) > 300,
            'the line in view: nothing to scroll to');
        assert.deepEqual(await page.evaluate(() => [window.scrollX, window.scrollY]), [0, 0]);
        await closePage(page, seen);
    });

    // The first frames are painted while the program loads: the picture's box has its size then.
    test('gives the picture its size before the page is first painted', async () => {
        const {page, seen} = await openPage(world.browser, origin.url(world.site), {
            width: 360,
            height: 740,
            prepare: (page) => page.evaluateOnNewDocument(() => {
                window.framed = [];
                const frame = () => {
                    const canvas = document.getElementById('picture');
                    if (canvas) window.framed.push(canvas.getBoundingClientRect().width);
                    // Until the program waits and a frame has shown the picture's box.
                    if (document.body?.dataset.state !== 'reading' || !window.framed.length) {
                        requestAnimationFrame(frame);
                    }
                };
                requestAnimationFrame(frame);
            }),
        });
        await page.waitForFunction(() => window.framed.length > 0, {timeout: 30000});
        const {framed, final} = await page.evaluate(
            () => ({
                framed: window.framed,
                final: document.getElementById('picture').getBoundingClientRect().width
            }));
        assert.ok(framed.length > 0, 'no frame seen');
        assert.deepEqual(framed, framed.map(() => final));
        if (world.kind === 'chromium') {
            const shifts = await page.evaluate(
                () => new Promise((resolve) => {
                    new PerformanceObserver(
                        (list) => resolve(list.getEntries().map((e) => e.value)))
                        .observe({type: 'layout-shift', buffered: true});
                    setTimeout(() => resolve([]), 500);
                }));
            assert.deepEqual(shifts, [], 'layout shifts');
        }
        await closePage(page, seen);
    });

    // Resized or turned: fitted again each time, the picture exact and its controls in view,
    // however it was fitted before (a move onto the device pixels' grid is made anew).
    for (const {density, steps} of refits) {
        test(`is fitted again each time the window is resized at density ${density}`, async () => {
            const {page, seen} = await openPage(await world.at(density), origin.url(world.site), {
                scale: density,
                width: steps[0].view[0],
                height: steps[0].view[1],
            });
            for (const {view, block} of steps) {
                const where = `${view.join(' x ')} at ${density}`;
                await page.setViewport({
                    width: view[0],
                    height: view[1],
                    deviceScaleFactor: world.kind === 'chromium' ? 0 : density,
                });
                // The resize event's fitting done, and painted.
                await page.evaluate(
                    () => new Promise(
                        (resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
                const lowest = await page.evaluate(
                    () => Math.max(
                        ...[...document.querySelectorAll('#controls button, #line, #send')].map(
                            (e) => e.getBoundingClientRect().bottom)));
                assert.ok(lowest <= view[1], `${where}: the controls end at ${lowest} px`);
                assert.equal(firstDifference(await shownPicture(page), block), '', where);
            }
            await closePage(page, seen);
        });
    }

    // Moved to a screen of another density (or zoomed), with the window's size in CSS pixels
    // the same: no resize event comes, the density's own change does. Chromium's emulation sends
    // none, and a density Chromium is started at cannot change: Firefox plays it.
    if (world.kind === 'firefox') {
        test('is fitted again each time the density changes', async () => {
            const {page, seen} = await openPage(world.browser, origin.url(world.site));
            for (const [density, block] of [[2, 2], [1, 1], [3, 3], [1.5, 1]]) {
                await page.setViewport({width: 900, height: 800, deviceScaleFactor: density});
                await page.waitForFunction(
                    (wanted) =>
                        Math.abs(
                            document.getElementById('picture').getBoundingClientRect().width *
                                devicePixelRatio -
                            wanted) < 1,
                    {timeout: 10000}, 640 * block);
                assert.equal(firstDifference(await shownPicture(page), block), '', `at ${density}`);
            }
            await closePage(page, seen);
        });
    }

    test(
        'needs nothing but the page itself, and is titled with what it shows and the ' +
            'window\'s name, "Windows BGI"',
        async () => {
            const {page, seen} = await openPage(world.browser, origin.url(world.site));
            assert.equal(await page.title(), 'Five-source interference \u2014 Windows BGI');
            // Firefox's driver reports no request for a file: URL.
            assert.deepEqual(seen.requests.filter((url) => url !== origin.url(world.site)), []);
            await closePage(page, seen);
        });
});
