// The page's console: the program's standard input from the line field, its output, its end.
import assert from 'node:assert/strict';


import {closePage, consoleLines, describePage, openPage, pressCtrl, test, waitForState} from './browser.mjs';
import {firstDifference} from './picture.mjs';
import {readPng} from './png.mjs';

const long = 'x'.repeat(1500);

// What is typed into the field, in order: text, a key, Ctrl with a key, or a check that the
// program still waits for the rest of its line (and has printed nothing).
const inputs = [
    {name: 'a line and Enter', steps: [{text: 'bonjour'}, {key: 'Enter'}], echoed: ['bonjour']},
    {name: 'Enter alone', steps: [{key: 'Enter'}], echoed: ['']},
    {name: 'Ctrl+D in the empty field', steps: [{ctrl: 'KeyD'}], echoed: []},
    {
        name: 'a line longer than the program keeps',
        steps: [{text: long}, {key: 'Enter'}],
        echoed: [long]
    },
    // As in a terminal: Ctrl+D hands over what is typed, which has no end of line yet.
    {
        name: 'Ctrl+D after text, then Enter',
        steps: [{text: 'abc'}, {ctrl: 'KeyD'}, {stillReading: true}, {key: 'Enter'}],
        echoed: ['abc', '']
    },
];

async function picture(page) {
    return readPng(Buffer.from(await (await page.$('#picture')).screenshot()));
}

describePage((origin, world) => {
    for (const {name, steps, echoed} of inputs) {
        test(
            `prints nothing before ${name}, then one "status = 0"; the picture stays`, async () => {
                const {page, seen} = await openPage(world.browser, origin.url(world.site));
                assert.equal(await page.evaluate(() => document.body.dataset.state), 'reading');
                assert.equal(await page.evaluate(() => document.activeElement.id), 'line');
                assert.deepEqual(await consoleLines(page), []);
                for (const step of steps) {
                    if (step.text) await page.keyboard.sendCharacter(step.text);
                    if (step.key) await page.keyboard.press(step.key);
                    if (step.ctrl) await pressCtrl(page, step.ctrl);
                    if (step.stillReading) {
                        assert.equal(
                            await page.evaluate(() => document.body.dataset.state), 'reading');
                        assert.deepEqual(
                            (await consoleLines(page)).filter((l) => l.kind !== 'in'), []);
                    }
                }
                await waitForState(page, ['ended']);
                assert.deepEqual(await consoleLines(page), [
                    ...echoed.map((text) => ({kind: 'in', text})),
                    {kind: 'out', text: 'status = 0'},
                    {kind: 'note', text: 'The program intrf5tr ended with status 0.'},
                ]);
                assert.equal(await page.$eval('#line', (field) => field.disabled), true);
                // The hint that Enter ends the program goes with it.
                assert.equal(await page.$eval('#line', (field) => field.placeholder), '');
                assert.equal(firstDifference(await picture(page)), '');
                await closePage(page, seen);
            });
    }
});
