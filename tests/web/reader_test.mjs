// What a screen reader finds on the page, and what its buttons show of their shortcuts: a
// heading, the picture named with what it shows and its size, the console a named log, every
// control named, and Cmd in place of Ctrl on an Apple machine.
import assert from 'node:assert/strict';

import {closePage, describePage, openPage, test} from './browser.mjs';

// Every node of Chromium's accessibility tree, depth first.
function nodes(tree) {
    return [tree, ...(tree.children ?? []).flatMap(nodes)];
}

const buttons = ['Save', 'Copy', 'Print 2 in', 'Print 4.5 in', 'Print 7 in'];

// The machine the page runs on, and the shortcut each button then shows.
const machines = [
    {name: 'elsewhere', platform: null, shown: 'Ctrl', announced: 'Control'},
    {name: 'on an Apple machine', platform: 'MacIntel', shown: 'Cmd', announced: 'Meta'},
    {name: 'on an iPad', platform: 'iPad', shown: 'Cmd', announced: 'Meta'},
];

const keys = {
    Save: 'S',
    Copy: 'C',
    'Print 2 in': '2',
    'Print 4.5 in': '4',
    'Print 7 in': '7'
};

describePage((origin, world) => {
    test('names the picture, the console, the line and every button, under a heading', async () => {
        const {page, seen} = await openPage(world.browser, origin.url(world.site));
        const all = nodes(await page.accessibility.snapshot({interestingOnly: false}));
        const find = (role, name) => all.find((n) => n.role === role && name.test(n.name ?? ''));
        assert.equal(find('heading', /^intrf5tr$/)?.level, 1, 'the heading');
        assert.ok(
            find('StaticText', /five point sources of light.*waits for a line/s),
            'the line saying what the page is');
        assert.ok(find('image', /interference pattern.*640 by 480 pixels/), 'the picture');
        assert.ok(find('log', /^The program's console$/), 'the console');
        // A group of buttons: a toolbar would promise arrow keys between them.
        assert.ok(find('group', /^The picture$/), 'the buttons\' group');
        assert.equal(all.filter((n) => n.role === 'toolbar').length, 0, 'a toolbar');
        assert.ok(find('textbox', /^The program's input/), 'the line');
        for (const name of [...buttons, 'Send']) {
            const button = find('button', new RegExp(`^${name.replace('.', '\\.')} `));
            assert.ok(button, `the button ${name}`);
            if (name !== 'Send') assert.match(button.keyshortcuts, /^Control\+/, name);
        }
        await closePage(page, seen);
    });
}, {only: ['chromium']});

describePage((origin, world) => {
    for (const {name, platform, shown, announced} of machines) {
        test(`shows each button's shortcut with ${shown} ${name}`, async () => {
            const {page, seen} = await openPage(world.browser, origin.url(world.site), {
                prepare: (page) => platform &&
                    page.evaluateOnNewDocument(
                        (platform) => {
                            Object.defineProperty(
                                Navigator.prototype, 'platform', {get: () => platform});
                        },
                        platform),
            });
            const got = await page.$$eval(
                '#controls button', (all) => all.map((b) => ({
                                                         text: b.textContent.trim(),
                                                         keys: b.getAttribute('aria-keyshortcuts'),
                                                         disabled: b.disabled,
                                                     })));
            assert.deepEqual(got, buttons.map((label) => ({
                                                  text: `${label} ${shown}+${keys[label]}`,
                                                  keys: `${announced}+${keys[label]}`,
                                                  disabled: false,
                                              })));
            await closePage(page, seen);
        });
    }
});
