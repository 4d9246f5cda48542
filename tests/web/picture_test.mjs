// The canvas as each browser shows it, on screens as people have them: the picture exactly, each
// picture pixel a uniform block of whole device pixels, the page laid out for the screen's width
// and opened with the picture in view.
import assert from 'node:assert/strict';

import {closePage, describePage, openPage, test} from './browser.mjs';
import {firstDifference, shownPicture} from './picture.mjs';

// A window `device` pixels wide and high at `scale` device pixels a CSS pixel (the screen's
// density times the page's zoom), and the block of device pixels each picture pixel must fill.
const views = [
    {name: 'at device scale factor 1', device: [900, 800], scale: 1, block: 1},
    {name: 'at device scale factor 2', device: [1800, 1600], scale: 2, block: 2},
    // Between two whole blocks, the nearer one: never a mix of 1- and 2-pixel columns.
    {name: 'at device scale factor 1.25', device: [1125, 1000], scale: 1.25, block: 1},
    {name: 'at device scale factor 1.5', device: [1350, 1200], scale: 1.5, block: 2},
    {name: 'at device scale factor 3', device: [2700, 2400], scale: 3, block: 3},
    ...[0.7, 0.8, 0.9, 1.1, 1.75].map(
        (zoom) => ({
            name: `zoomed to ${Math.round(zoom * 100)} % on a 1920 x 1080 screen`,
            device: [1920, 1080],
            scale: zoom,
            block: Math.round(zoom) || 1,
        })),
    // Too narrow for the screen's density: the largest whole block that fits the width.
    {name: 'in a window 600 px wide at density 2', device: [1200, 1600], scale: 2, block: 1},
    {name: 'on a 1366 x 768 laptop at 150 %', device: [1366, 630], scale: 1.5, block: 2},
    {
        name: 'on a phone 360 px wide at density 3',
        device: [1080, 2220],
        scale: 3,
        block: 1,
        mobile: true
    },
    {name: 'on a phone held sideways', device: [2220, 1080], scale: 3, block: 3, mobile: true},
];

// The field painted: the picture's first 200 rows.
const fieldRows = 200;

describePage((origin, world) => {
    for (const {name, device, scale, block, mobile} of views) {
        test(`shows the picture in ${block}x${block} blocks ${name}, in view at load`, async () => {
            const {page, seen} = await openPage(world.browser, origin.url(world.site), {
                scale,
                width: Math.round(device[0] / scale),
                height: Math.round(device[1] / scale),
                // Firefox's driver plays no phone: its page is only as narrow.
                mobile: mobile && world.kind === 'chromium',
            });
            const layout = await page.evaluate(() => {
                const canvas = document.getElementById('picture').getBoundingClientRect();
                return {
                    scrolled: [window.scrollX, window.scrollY],
                    zoomed: window.visualViewport?.scale ?? 1,
                    wide: document.documentElement.scrollWidth,
                    view: window.innerWidth,
                    canvasTop: canvas.top,
                    canvasWidth: canvas.width,
                    height: window.innerHeight,
                    text: parseFloat(getComputedStyle(document.getElementById('line')).fontSize),
                    column: document.querySelector('.entry').getBoundingClientRect().width,
                };
            });
            assert.deepEqual(layout.scrolled, [0, 0], 'scrolled at load');
            assert.equal(layout.zoomed, 1, 'zoomed out by the browser');
            assert.ok(layout.wide <= layout.view, `${layout.wide} px wide in ${layout.view}`);
            const fieldBottom = layout.canvasTop + fieldRows * block / scale;
            assert.ok(fieldBottom <= layout.height, `the field ends at ${fieldBottom} px`);
            assert.ok(layout.text >= 14, `text of ${layout.text} px`);
            assert.ok(
                layout.column >= layout.canvasWidth - 0.5, 'the line narrower than the picture');
            assert.ok(
                Math.abs(layout.canvasWidth * scale - 640 * block) < 1, 'the canvas\'s width');
            // At density 3 a 640-pixel picture is 213.33 CSS pixels wide, and Chromium then paints
            // the canvas one device column short, cut at a whole CSS pixel, as it did before the
            // page took the screen's width: its pixels are read in Firefox only.
            if (mobile && world.kind === 'chromium') {
                await closePage(page, seen);
                return;
            }
            assert.equal(firstDifference(await shownPicture(page), block), '');
            await closePage(page, seen);
        });
    }

    test(
        'needs nothing but the page itself, and takes the window\'s title, "Windows BGI"',
        async () => {
            const {page, seen} = await openPage(world.browser, origin.url(world.site));
            assert.equal(await page.title(), 'Windows BGI');
            // Firefox's driver reports no request for a file: URL.
            assert.deepEqual(seen.requests.filter((url) => url !== origin.url(world.site)), []);
            await closePage(page, seen);
        });
});
