// The canvas as Chromium shows it: the picture exactly, each picture pixel a uniform block of
// whole screen pixels at every density.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {openPage, origins, startBrowser, startSite} from './browser.mjs';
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

let chromium, site;
before(async () => {
    chromium = await startBrowser();
    site = await startSite();
});
after(async () => {
    await site?.close();
    await chromium?.close();
});

for (const origin of origins) {
    describe(`the page ${origin.name}`, () => {
        for (const {scale, block} of densities) {
            test(
                `shows the picture in ${block}x${block} blocks at device scale factor ${scale}`,
                async () => {
                    const {page, seen} =
                        await openPage(chromium.browser, origin.url(site), {scale});
                    const canvas = await page.$('#picture');
                    const shot = readPng(
                        Buffer.from(await canvas.screenshot({captureBeyondViewport: false})));
                    assert.equal(firstDifference(shot, block), '');
                    assert.deepEqual(seen.dialogs, []);
                    assert.deepEqual(seen.errors, []);
                    await page.close();
                });
        }

        test(
            'needs nothing but the page itself, and takes the window\'s title, "Windows BGI"',
            async () => {
                const {page, seen} = await openPage(chromium.browser, origin.url(site));
                assert.equal(await page.title(), 'Windows BGI');
                assert.deepEqual(seen.requests, [origin.url(site)]);
                await page.close();
            });
    });
}
