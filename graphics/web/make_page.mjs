// Makes the page: graphics/web/page.html with its comments and indentation left out, the
// program's script where {{{ SCRIPT }}} stands, its WebAssembly gzipped as base64 where
// {{{ PROGRAM }}} stands (the browser inflates it), and the scale rule's module as base64 where
// {{{ SCALE_RULE }}} stands. The same inputs make the same bytes.
// Usage: node make_page.mjs PAGE.html PROGRAM.js PROGRAM.wasm SCALE_RULE.wasm OUT.html
import fs from 'node:fs';
import zlib from 'node:zlib';

const [shell, script, program, rule, out] = process.argv.slice(2);
if (!out) {
    console.error('usage: node make_page.mjs PAGE.html PROGRAM.js PROGRAM.wasm RULE.wasm OUT');
    process.exit(2);
}

// Comments and indentation out of the page's own HTML, CSS and script; lines stay lines, so
// that no statement runs into the next.
function minify(html) {
    return html.replace(/<!--[\s\S]*?-->/g, '')
        .replace(/\/\*[\s\S]*?\*\//g, '')
        .split('\n')
        .map((line) => line.trim())
        .filter((line) => line !== '' && !line.startsWith('//'))
        .join('\n');
}

const code = fs.readFileSync(script, 'utf8');
if (/<\/script/i.test(code)) throw new Error(`${script} would end the page's script early`);
const base64 = (bytes) => Buffer.from(bytes).toString('base64');
const parts = {
    SCRIPT: code,
    PROGRAM: base64(zlib.gzipSync(fs.readFileSync(program), {level: 9})),
    SCALE_RULE: base64(fs.readFileSync(rule)),
};
let page = minify(fs.readFileSync(shell, 'utf8'));
for (const [name, text] of Object.entries(parts)) {
    const mark = `{{{ ${name} }}}`;
    if (page.split(mark).length !== 2) throw new Error(`${shell} must hold ${mark} once`);
    page = page.replace(mark, () => text);
}
fs.writeFileSync(out, page);
