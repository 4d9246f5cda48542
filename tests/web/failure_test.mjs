// The page where the program cannot run: each road says so plainly on the page.
import assert from 'node:assert/strict';

import {closePage, consoleLines, describePage, openPage, test} from './browser.mjs';

// What the page is denied, and what it must then show.
const roads = [
    {
        name: 'with JavaScript off it says the page needs it',
        // Firefox ESR's driver cannot turn a page's scripts off.
        browsers: ['chromium'],
        prepare: (page) => page.setJavaScriptEnabled(false),
        state: 'loading',
        check: async (page) => {
            const shown = await page.evaluate(() => document.body.innerText);
            assert.match(shown, /runs the program intrf5tr in JavaScript, which is off/);
            // Nothing to press or type into that could not work.
            for (const what of ['#picture', '#line', '#send', '#controls button']) {
                assert.equal(await page.$eval(what, (e) => e.checkVisibility()), false, what);
            }
        },
    },
    {
        name: 'without WebAssembly it says the browser cannot run the program',
        prepare: (page) => page.evaluateOnNewDocument(() => {
            delete globalThis.WebAssembly;
        }),
        state: 'failed',
        lines: [{
            kind: 'note',
            text: 'This browser cannot run WebAssembly, which the program ' +
                'intrf5tr is compiled to: it cannot run here.'
        }],
    },
    {
        name: 'without DecompressionStream it says the browser is too old to unpack the program',
        prepare: (page) => page.evaluateOnNewDocument(() => {
            delete globalThis.DecompressionStream;
        }),
        state: 'failed',
        lines: [{
            kind: 'note',
            text: 'This browser is too old to unpack the program intrf5tr (it has no ' +
                'DecompressionStream): it cannot run here.'
        }],
    },
    {
        name: 'without a 2D canvas the program takes its own road: \'Erreur initgraph\', status 1',
        prepare: (page) => page.evaluateOnNewDocument(() => {
            const get = HTMLCanvasElement.prototype.getContext;
            HTMLCanvasElement.prototype.getContext = function(kind, ...rest) {
                return kind === '2d' ? null : get.call(this, kind, ...rest);
            };
        }),
        state: 'ended',
        lines: [
            {
                kind: 'err',
                text: 'intrf5tr: cannot start graphics: the browser gives this page no 2D ' +
                    'canvas to draw in'
            },
            {kind: 'out', text: 'Erreur initgraph -2 0xFFFFFFFE'},
            {kind: 'note', text: 'The program intrf5tr ended with status 1.'},
        ],
    },
];

describePage((origin, world) => {
    for (const road of roads) {
        if (road.browsers && !road.browsers.includes(world.kind)) continue;
        test(road.name, async () => {
            const {page, seen} = await openPage(
                world.browser, origin.url(world.site),
                {prepare: road.prepare, wait: road.state !== 'loading'});
            assert.equal(await page.evaluate(() => document.body.dataset.state), road.state);
            if (road.lines) {
                assert.deepEqual(await consoleLines(page), road.lines);
                assert.equal(await page.$eval('#line', (field) => field.disabled), true);
            }
            if (road.check) await road.check(page);
            // No window was opened, so none gave the page its name.
            assert.equal(await page.title(), 'Five-source interference');
            await closePage(page, seen);
        });
    }
});
