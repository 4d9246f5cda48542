// The canvas as Chromium shows it: the picture exactly, each picture pixel a uniform block of
// whole screen pixels at every density.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {closePage, describePage, openPage} from './browser.mjs';
import {firstDifference} from './picture.mjs';
import {readPng} from './png.mjs';

// Device pixels a CSS pixel, and the block of device pixels each picture pixel must fill.
const densities = [
    {scale: 1, block: 1},
    {scale: 2, block: 2},
    // Between two whole blocks, the nearer one: never a mix of 1- and 2-pixel columns.
    {scale: 1.25, block: 1},
    {scale: 1.5, block: 2},
    {scale: 3, block: 3},
];

describePage((origin, world) => {
    for (const {scale, block} of densities) {
        test(
            `shows the picture in ${block}x${block} blocks at device scale factor ${scale}`,
            async () => {
                const {page, seen} =
                    await openPage(world.chromium.browser, origin.url(world.site), {scale});
                const canvas = await page.$('#picture');
                const shot =
                    readPng(Buffer.from(await canvas.screenshot({captureBeyondViewport: false})));
                assert.equal(firstDifference(shot, block), '');
                await closePage(page, seen);
            });
    }

    test(
        'needs nothing but the page itself, and takes the window\'s title, "Windows BGI"',
        async () => {
            const {page, seen} = await openPage(world.chromium.browser, origin.url(world.site));
            assert.equal(await page.title(), 'Windows BGI');
            assert.deepEqual(seen.requests, [origin.url(world.site)]);
            await page.close();
        });
});
