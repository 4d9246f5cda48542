// The page's console: the program's standard input from the line field, its output, its end.
import assert from 'node:assert/strict';

import {closePage, consoleLines, countPrints, describePage, kitLine, openPage, pressCtrl, test, waitForState} from './browser.mjs';
import {firstDifference, shownPicture} from './picture.mjs';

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

// Types `text` where the focus is: Firefox's driver types one character at a time.
export async function typeText(world, page, text) {
    if (world.kind === 'chromium')
        await page.keyboard.sendCharacter(text);
    else
        await page.keyboard.type(text);
}

const state = (page) => page.evaluate(() => document.body.dataset.state);

// The lines of the console after the program's end, with `typed` echoed first.
function ended(...typed) {
    return [
        ...typed.map((text) => ({kind: 'in', text})),
        {kind: 'out', text: 'status = 0'},
        {kind: 'note', text: 'The program intrf5tr ended with status 0.'},
    ];
}

// Where the focus is before typing: a click on the picture, on the page's text, or nothing.
const places = [
    {name: 'after a click on the picture', click: '#picture'},
    {name: 'after a click on the heading', click: 'h1'},
    {name: 'with the focus taken from the field', blur: true},
];

// Ways to press the Send button.
const presses = [
    {name: 'by mouse', press: (page) => page.click('#send')},
    {
        name: 'by touch',
        press: async (page) => {
            const box = await (await page.$('#send')).boundingBox();
            await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
        },
    },
    {
        name: 'by the keyboard (Tab to it, then Space)',
        press: async (page) => {
            await page.keyboard.press('Tab');
            assert.equal(await page.evaluate(() => document.activeElement.id), 'send');
            await page.keyboard.press(' ');
        },
    },
];

// What a paste makes: the text pasted into the field, after what is typed; what the console
// then shows (the program has its line at the first end of line, and the terminal shows the
// lines after it too); and what stays in the field.
const said = (text) => ({kind: 'in', text});
const status = {
    kind: 'out',
    text: 'status = 0'
};
const pastes = [
    {
        name: 'three lines',
        typed: '',
        text: 'a\nb\nc',
        shown: [said('a'), status, said('b')],
        left: 'c'
    },
    {
        name: 'a line and its newline',
        typed: 'x',
        text: 'yz\n',
        shown: [said('xyz'), status],
        left: ''
    },
    // Into the middle of what is typed: what follows the caret stays after the last line.
    {
        name: 'lines at the caret, within what is typed',
        typed: 'abcd',
        caret: 2,
        text: 'x\ny',
        shown: [said('abx'), status],
        left: 'ycd'
    },
    {
        name: 'Windows line ends',
        typed: '',
        text: 'one\r\ntwo',
        shown: [said('one'), status],
        left: 'two'
    },
];

// Enter and Space on a focused button press it, as everywhere: what the button does, once; the
// program still waits for its line, the focus stays on the button and nothing goes to the line.
const onButtons = [
    {key: 'Enter', button: 's', said: kitLine.savedAny},
    {key: ' ', button: 's', said: kitLine.savedAny},
    {key: 'Enter', button: '7', said: /^intrf5tr: printing 7 in wide through the browser$/},
    {key: ' ', button: '2', said: /^intrf5tr: printing 2 in wide through the browser$/},
];

// For `prepare`: prints counted, and a save's download left out (what the page says of it is
// what is checked).
async function quietly(page) {
    await countPrints(page);
    await page.evaluateOnNewDocument(() => {
        HTMLAnchorElement.prototype.click = function() {};
    });
}

describePage((origin, world) => {
    for (const {key, button, said} of onButtons) {
        const name = key === ' ' ? 'Space' : key;
        test(`${name} on the focused button of ${button} presses it`, async () => {
            const {page, seen} =
                await openPage(world.browser, origin.url(world.site), {prepare: quietly});
            const selector = `#controls button[data-key="${button}"]`;
            await page.focus(selector);
            await page.keyboard.press(key);
            await page.waitForFunction(
                () => document.querySelectorAll('#console > div').length > 0,
                {timeout: 10000, polling: 'mutation'});
            await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
            const lines = await consoleLines(page);
            assert.equal(lines.length, 1, JSON.stringify(lines));
            assert.match(lines[0].text, said);
            assert.equal(await page.evaluate(() => document.body.dataset.state), 'reading');
            assert.equal(
                await page.evaluate(
                    (s) => document.activeElement === document.querySelector(s), selector),
                true, 'the focus left the button');
            assert.equal(await page.$eval('#line', (field) => field.value), '');
            await closePage(page, seen);
        });
    }

    for (const {name, steps, echoed} of inputs) {
        test(
            `prints nothing before ${name}, then one "status = 0"; the picture stays`, async () => {
                const {page, seen} = await openPage(world.browser, origin.url(world.site));
                assert.equal(await page.evaluate(() => document.body.dataset.state), 'reading');
                assert.equal(await page.evaluate(() => document.activeElement.id), 'line');
                assert.deepEqual(await consoleLines(page), []);
                for (const step of steps) {
                    if (step.text) await typeText(world, page, step.text);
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
                assert.equal(firstDifference(await shownPicture(page)), '');
                await closePage(page, seen);
            });
    }

    for (const {name, click, blur} of places) {
        test(`takes what is typed, Enter and Ctrl+D ${name}`, async () => {
            for (const end of ['Enter', 'Ctrl+D']) {
                const {page, seen} = await openPage(world.browser, origin.url(world.site));
                if (click) await page.click(click);
                if (blur) await page.$eval('#line', (field) => field.blur());
                assert.notEqual(await page.evaluate(() => document.activeElement.id), 'line');
                await page.keyboard.type('ok 1');
                if (end === 'Enter')
                    await page.keyboard.press('Enter');
                else
                    await pressCtrl(page, 'KeyD');
                await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
                if (end === 'Ctrl+D') {
                    // What is typed, handed over without an end of line: then the end of input.
                    assert.equal(await state(page), 'reading', end);
                    await page.click('#picture');
                    await pressCtrl(page, 'KeyD');
                }
                await waitForState(page, ['ended']);
                assert.deepEqual(await consoleLines(page), ended('ok 1'), end);
                await closePage(page, seen);
            }
        });
    }

    // A reader who has put the focus elsewhere while the page loads (Tab to Send) keeps it
    // there when the program first waits.
    test('leaves the focus where the reader put it while the program started', async () => {
        const {page, seen} = await openPage(world.browser, origin.url(world.site), {
            // As soon as Send is there, before the page's script runs.
            prepare: (page) => page.evaluateOnNewDocument(() => {
                new MutationObserver((changes, observer) => {
                    const send = document.getElementById('send');
                    if (!send) return;
                    send.focus();
                    observer.disconnect();
                }).observe(document, {childList: true, subtree: true});
            }),
        });
        assert.equal(await state(page), 'reading');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'send');
        await closePage(page, seen);
    });

    // Keys that type nothing (to scroll, a modifier alone) stay where the focus is: the page
    // still scrolls by the keyboard, and Tab goes on from there.
    test('leaves the focus where it is for keys that type nothing', async () => {
        const {page, seen} = await openPage(world.browser, origin.url(world.site));
        await page.click('h1');
        for (const key of ['PageDown', 'ArrowDown', 'End', 'Shift', 'Control']) {
            await page.keyboard.press(key);
            assert.notEqual(await page.evaluate(() => document.activeElement.id), 'line', key);
        }
        assert.equal(await state(page), 'reading');
        await closePage(page, seen);
    });

    for (const {name, press} of presses) {
        if (name === 'by touch' && world.kind !== 'chromium') continue;
        test(`sends the line with the Send button ${name}`, async () => {
            const {page, seen} = await openPage(world.browser, origin.url(world.site), {
                mobile: name === 'by touch',
            });
            await typeText(world, page, 'sent');
            await press(page);
            await waitForState(page, ['ended']);
            assert.deepEqual(await consoleLines(page), ended('sent'));
            assert.equal(await page.$eval('#send', (button) => button.disabled), true);
            // The focus stays on the console, which says how the program ended.
            assert.equal(await page.evaluate(() => document.activeElement.id), 'console');
            await closePage(page, seen);
        });
    }

    for (const {name, typed, caret, text, shown, left} of pastes) {
        test(`hands over each line of a paste at its end of line: ${name}`, async () => {
            const {page, seen} = await openPage(world.browser, origin.url(world.site));
            if (typed) await typeText(world, page, typed);
            if (caret !== undefined) {
                await page.$eval('#line', (field, at) => field.setSelectionRange(at, at), caret);
            }
            await page.$eval('#line', (field, pasted) => {
                // A paste event as the browser makes it (Firefox empties the clipboard data of an
                // event made by a page).
                const data = new DataTransfer();
                data.setData('text/plain', pasted);
                const paste = new ClipboardEvent('paste', {bubbles: true, cancelable: true});
                Object.defineProperty(paste, 'clipboardData', {value: data});
                field.dispatchEvent(paste);
            }, text);
            await waitForState(page, ['ended']);
            assert.deepEqual(
                await consoleLines(page),
                [...shown, {kind: 'note', text: 'The program intrf5tr ended with status 0.'}]);
            assert.equal(await page.$eval('#line', (field) => field.value), left);
            await closePage(page, seen);
        });
    }
});
