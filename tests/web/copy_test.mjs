// Copying: Ctrl+C, or the Copy button, puts the picture shown on the clipboard as the kit's own
// PNG, through the browser's asynchronous Clipboard API; while text of the page is selected,
// Ctrl+C copies that text as it always does; where the browser refuses, the console says why
// and the page goes on.
import assert from 'node:assert/strict';

import {closePage, consoleLines, describePage, kitLine, openPage, pressCtrl, test, waitForLines} from './browser.mjs';
import {firstDifference} from './picture.mjs';
import {readPng} from './png.mjs';

const clipboard = ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write'];

// A fresh profile in which the page's origin may (true) or may not (false) use the clipboard.
async function profile(world, url, allowed) {
    const context = await world.browser.context();
    const origin = url.startsWith('file:') ? 'file://' : new URL(url).origin;
    if (allowed) {
        await context.overridePermissions(origin, clipboard);
    } else {
        await context.setPermission(
            origin, {permission: {name: 'clipboard-write'}, state: 'denied'});
    }
    return context;
}

// The clipboard's PNG, read back through the page.
async function clipboardPicture(page) {
    const bytes = await page.evaluate(async () => {
        const [item] = await navigator.clipboard.read();
        const png = new Uint8Array(await (await item.getType('image/png')).arrayBuffer());
        return Array.from(png);
    });
    return readPng(Buffer.from(bytes));
}

const copyButton = (page) => page.click('button[data-key="c"]');

describePage((origin, world) => {
    for (const [name, copy] of [
             ['Ctrl+C', (page) => pressCtrl(page, 'KeyC')], ['the Copy button', copyButton]]) {
        test(`${name} puts the picture on the clipboard, pixel for pixel`, async () => {
            const url = origin.url(world.site);
            const context = await profile(world, url, true);
            const {page, seen} = await openPage(world.browser, url, {context});
            await copy(page);
            await waitForLines(page, 1);
            assert.deepEqual(await consoleLines(page), [kitLine.copied]);
            assert.equal(firstDifference(await clipboardPicture(page)), '');
            assert.equal(await page.evaluate(() => document.body.dataset.state), 'reading');
            await closePage(page, seen);
        });
    }

    test('Ctrl+C copies the text selected in the console, not the picture', async () => {
        const url = origin.url(world.site);
        const context = await profile(world, url, true);
        const {page, seen} = await openPage(world.browser, url, {context});
        await copyButton(page);
        await waitForLines(page, 1);
        await page.evaluate(() => navigator.clipboard.writeText('not yet'));
        await page.evaluate(() => {
            const line = document.querySelector('#console > div');
            window.getSelection().selectAllChildren(line);
        });
        await pressCtrl(page, 'KeyC');
        assert.equal(
            await page.evaluate(() => navigator.clipboard.readText()), kitLine.copied.text);
        assert.deepEqual(await consoleLines(page), [kitLine.copied]);
        await closePage(page, seen);
    });

    test('Ctrl+C copies the text selected in the field, not the picture', async () => {
        const url = origin.url(world.site);
        const context = await profile(world, url, true);
        const {page, seen} = await openPage(world.browser, url, {context});
        await page.keyboard.sendCharacter('abc def');
        await page.$eval('#line', (field) => field.setSelectionRange(4, 7));
        await pressCtrl(page, 'KeyC');
        assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'def');
        assert.deepEqual(await consoleLines(page), []);
        await closePage(page, seen);
    });

    test('where the browser refuses the clipboard, says why and goes on', async () => {
        const url = origin.url(world.site);
        const context = await profile(world, url, false);
        const {page, seen} = await openPage(world.browser, url, {context});
        await pressCtrl(page, 'KeyC');
        await waitForLines(page, 1);
        const [line] = await consoleLines(page);
        assert.equal(line.kind, 'err');
        assert.match(
            line.text, /^intrf5tr: cannot copy the picture: the browser refused: NotAllowedError/);
        // The rest of the page still works: Enter ends the program.
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => document.body.dataset.state === 'ended');
        await closePage(page, seen);
    });

    if (origin.name.startsWith('served')) {
        test('in a page that is not in a secure context, says there is no clipboard', async () => {
            const {page, seen} = await openPage(world.browser, world.site.insecure);
            await copyButton(page);
            await waitForLines(page, 1);
            assert.deepEqual(
                await consoleLines(page), [{
                    kind: 'err',
                    text:
                        'intrf5tr: cannot copy the picture: the browser gives no clipboard to a ' +
                        'page that is not in a secure context (served over https, from localhost or ' +
                        'opened from disk)',
                }]);
            await closePage(page, seen);
        });
    }
}, {only: ['chromium']});

// Firefox's driver grants no clipboard: the Copy button says what became of it, in the kit's
// words, and nothing else breaks.
describePage((origin, world) => {
    test('the Copy button says whether the picture was copied', async () => {
        const {page, seen} = await openPage(world.browser, origin.url(world.site));
        await copyButton(page);
        await waitForLines(page, 1);
        const [line] = await consoleLines(page);
        assert.ok(
            line.kind === 'ok' ? line.text === kitLine.copied.text :
                                 /^intrf5tr: cannot copy the picture: /.test(line.text),
            JSON.stringify(line));
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => document.body.dataset.state === 'ended');
        await closePage(page, seen);
    });
}, {only: ['firefox']});
