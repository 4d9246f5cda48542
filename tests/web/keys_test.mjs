// The page's keys as other keyboards give them, played through Chromium's own input (CDP's
// Input.dispatchKeyEvent sets the key, the physical key, the modifiers and the repeat each on its
// own): what each does through the one shortcut table, and whether the browser's own command for
// the key is kept from running.
import assert from 'node:assert/strict';

import {closePage, consoleLines, countPrints, describePage, kitLine, openPage, test} from './browser.mjs';

// CDP's modifiers.
const ALT = 1, CTRL = 2, META = 4, SHIFT = 8;

// A key press: what the layout gives (key), the physical key (code), the modifiers held, and the
// presses that repeat it while held.
const press = (key, code, modifiers, repeats = 0) => ({key, code, modifiers, repeats});

// What the page must do: save, print a width, nothing; and whether it keeps the key from the
// browser. `apple` plays an Apple machine (navigator.platform 'MacIntel').
const cases = [
    {name: 'Ctrl+S saves', press: press('s', 'KeyS', CTRL), does: 'save'},
    {
        name: 'Dvorak: the key that gives s saves',
        press: press('s', 'KeySemicolon', CTRL),
        does: 'save'
    },
    {
        name: 'Dvorak: the key in QWERTY\'s S place gives o, and does not save',
        press: press('o', 'KeyS', CTRL),
        does: null
    },
    {name: 'Russian in force: ы on the S key saves', press: press('ы', 'KeyS', CTRL), does: 'save'},
    {
        name: 'French top row: é on the 2 key prints 2 in',
        press: press('é', 'Digit2', CTRL),
        does: '2 in wide'
    },
    {
        name: 'keypad 4 with Num Lock prints 4.5 in',
        press: press('4', 'Numpad4', CTRL),
        does: '4.5 in wide'
    },
    {
        name: 'keypad 4 without Num Lock (ArrowLeft) prints 4.5 in',
        press: press('ArrowLeft', 'Numpad4', CTRL),
        does: '4.5 in wide'
    },
    {name: 'keypad 7 prints 7 in', press: press('7', 'Numpad7', CTRL), does: '7 in wide'},
    {name: 'Ctrl+P prints 4.5 in', press: press('p', 'KeyP', CTRL), does: '4.5 in wide'},
    {
        name: 'Shift counts for nothing: Ctrl+Shift+S saves',
        press: press('S', 'KeyS', CTRL | SHIFT),
        does: 'save'
    },
    {
        name: 'Dvorak with Shift: Ctrl+Shift with the key that gives S saves',
        press: press('S', 'KeySemicolon', CTRL | SHIFT),
        does: 'save'
    },
    {
        name: 'AltGr (Ctrl with Alt) +S types ś, and does not save',
        press: press('ś', 'KeyS', CTRL | ALT),
        does: null
    },
    {name: 'Alt+Ctrl+4 does not print', press: press('4', 'Digit4', CTRL | ALT), does: null},
    {name: 'S alone is typed', press: press('s', 'KeyS', 0), does: null},
    {name: 'a key held down saves once', press: press('s', 'KeyS', CTRL, 3), does: 'save'},
    {name: 'a key held down prints once', press: press('7', 'Digit7', CTRL, 3), does: '7 in wide'},
    {
        name: 'Cmd+S saves on an Apple machine',
        press: press('s', 'KeyS', META),
        apple: true,
        does: 'save'
    },
    {
        name: 'Cmd+4 prints 4.5 in on an Apple machine',
        press: press('4', 'Digit4', META),
        apple: true,
        does: '4.5 in wide'
    },
    {
        name: 'Cmd+keypad 4 prints 4.5 in on an Apple machine',
        press: press('4', 'Numpad4', META),
        apple: true,
        does: '4.5 in wide'
    },
    {name: 'Cmd+S does nothing elsewhere', press: press('s', 'KeyS', META), does: null},
    {
        name: 'Cmd+Alt+S does not save on an Apple machine',
        press: press('s', 'KeyS', META | ALT),
        apple: true,
        does: null
    },
];

// Keeps what the key does from leaving the page, and records whether the page kept the browser's
// own command from running (seen last, as the event bubbles back to the window).
function watchKeys(apple) {
    return async (page) => {
        await countPrints(page);
        await page.evaluateOnNewDocument((apple) => {
            if (apple)
                Object.defineProperty(Navigator.prototype, 'platform', {get: () => 'MacIntel'});
            window.kept = [];
            window.addEventListener('keydown', (e) => window.kept.push(e.defaultPrevented));
            // A save's download is left out: what the page says of it is what is checked.
            HTMLAnchorElement.prototype.click = function() {};
        }, apple);
    };
}

async function dispatch(page, {key, code, modifiers, repeats}) {
    const session = await page.createCDPSession();
    const event = {key, code, modifiers};
    await session.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', ...event});
    for (let i = 0; i < repeats; ++i) {
        await session.send(
            'Input.dispatchKeyEvent', {type: 'rawKeyDown', ...event, autoRepeat: true});
    }
    await session.send('Input.dispatchKeyEvent', {type: 'keyUp', ...event});
    await session.detach();
}

describePage((origin, world) => {
    for (const c of cases) {
        test(c.name, async () => {
            const {page, seen} = await openPage(
                world.browser, origin.url(world.site), {prepare: watchKeys(!!c.apple)});
            await dispatch(page, c.press);
            const texts = (await consoleLines(page)).map((line) => line.text);
            if (c.does === 'save') {
                assert.equal(texts.length, 1, texts.join('\n'));
                assert.match(texts[0], kitLine.savedAny);
            } else {
                assert.deepEqual(texts, c.does ? [kitLine.printing(c.does).text] : []);
            }
            const prints = c.does && c.does !== 'save' ? 1 : 0;
            assert.equal(await page.evaluate(() => window.printsAsked), prints, 'prints asked');
            // Each press, repeats included, is the page's when it is a shortcut.
            assert.deepEqual(
                await page.evaluate(() => window.kept),
                Array(1 + c.press.repeats).fill(c.does !== null), 'kept from the browser');
            assert.equal(await page.evaluate(() => document.body.dataset.state), 'reading');
            await closePage(page, seen);
        });
    }

    // Ctrl+D is the console's end of input wherever the focus is, never the browser's bookmark,
    // by the key's meaning as for the shortcuts: the layout's Latin letter, else the physical key.
    const ends = [
        {name: 'Ctrl+D', press: press('d', 'KeyD', CTRL), ends: true},
        {
            name: 'Russian in force: Ctrl+в on the D key',
            press: press('в', 'KeyD', CTRL),
            ends: true
        },
        {name: 'Greek in force: Ctrl+δ on the D key', press: press('δ', 'KeyD', CTRL), ends: true},
        {
            name: 'Dvorak: Ctrl with the key that gives d',
            press: press('d', 'KeyH', CTRL),
            ends: true
        },
        {
            name: 'Dvorak: Ctrl with the key in QWERTY\'s D place, which gives e',
            press: press('e', 'KeyD', CTRL),
            ends: false
        },
        // Windows gives AltGr as Ctrl with Alt: AltGr+D types đ on Czech and Croatian layouts.
        {
            name: 'AltGr (Ctrl with Alt) +D, which types đ,',
            press: press('đ', 'KeyD', CTRL | ALT),
            ends: false
        },
    ];
    for (const c of ends) {
        test(
            `${c.name} on the page, away from the line, ${
                c.ends ? 'ends' : 'does not end'} the input`,
            async () => {
                const {page, seen} = await openPage(
                    world.browser, origin.url(world.site), {prepare: watchKeys(false)});
                await page.$eval('#line', (field) => field.blur());
                await dispatch(page, c.press);
                if (c.ends) {
                    await page.waitForFunction(() => document.body.dataset.state === 'ended');
                } else {
                    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
                    assert.equal(await page.evaluate(() => document.body.dataset.state), 'reading');
                }
                assert.deepEqual(await page.evaluate(() => window.kept), [c.ends]);
                await closePage(page, seen);
            });
    }

    // What a key types away from the line goes to the line: the focus is there before the
    // key's character is put in.
    const typing = [
        {name: 'a letter', press: press('a', 'KeyA', 0)},
        {name: 'a capital', press: press('A', 'KeyA', SHIFT)},
        // Windows gives AltGr as Ctrl with Alt: AltGr+Q types @ on a German layout. Chromium on
        // Linux puts in no character for Ctrl with Alt, so only the focus can be seen here.
        {
            name: '@ by AltGr (Ctrl with Alt) +Q',
            press: press('@', 'KeyQ', CTRL | ALT),
            focusOnly: true
        },
    ];
    for (const {name, press: {key, code, modifiers}, focusOnly} of typing) {
        test(`${name} typed away from the line goes to the line`, async () => {
            const {page, seen} =
                await openPage(world.browser, origin.url(world.site), {prepare: watchKeys(false)});
            await page.click('h1');
            const session = await page.createCDPSession();
            const event = {key, code, modifiers, text: key, unmodifiedText: key};
            await session.send('Input.dispatchKeyEvent', {type: 'keyDown', ...event});
            await session.send('Input.dispatchKeyEvent', {type: 'keyUp', key, code, modifiers});
            await session.detach();
            assert.equal(await page.evaluate(() => document.activeElement.id), 'line');
            if (!focusOnly) assert.equal(await page.$eval('#line', (field) => field.value), key);
            assert.equal(await page.evaluate(() => document.body.dataset.state), 'reading');
            await closePage(page, seen);
        });
    }

    // Keys CDP cannot give, sent to the line as the browser would: neither is the page's.
    const made = [
        // Linux's AltGr comes as its own modifier state, with or without Ctrl.
        {
            name: 'AltGr by its own modifier state with Ctrl+S does not save',
            event: {key: 'ś', code: 'KeyS', ctrlKey: true, modifierAltGraph: true},
        },
        // An input method (Japanese, Chinese) takes Enter to end its composition.
        {
            name: 'Enter while an input method composes does not hand over the line',
            event: {key: 'Enter', code: 'Enter', isComposing: true},
        },
    ];
    for (const {name, event} of made) {
        test(name, async () => {
            const {page, seen} =
                await openPage(world.browser, origin.url(world.site), {prepare: watchKeys(false)});
            await page.$eval('#line', (field, event) => {
                field.value = 'に';
                field.dispatchEvent(
                    new KeyboardEvent('keydown', {...event, bubbles: true, cancelable: true}));
            }, event);
            await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
            assert.deepEqual(await consoleLines(page), []);
            assert.deepEqual(await page.evaluate(() => window.kept), [false]);
            assert.equal(await page.evaluate(() => document.body.dataset.state), 'reading');
            assert.equal(await page.$eval('#line', (field) => field.value), 'に');
            await closePage(page, seen);
        });
    }
}, {only: ['chromium']});
