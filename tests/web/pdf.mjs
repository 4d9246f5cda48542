// Reads what the page's print puts in a browser's PDF: each page's images, where and how large
// they are placed (the matrix in force at their Do), their stored pixels, and whether the page
// draws text. Enough for Chromium's and Firefox's own PDFs (plain objects, Flate streams).
import zlib from 'node:zlib';

// Every "N 0 obj" of the file: its dictionary's text and, for a stream, its raw bytes. A stream's
// length may be an object of its own (Firefox's PDFs), read once every object is found.
function objects(bytes) {
    const text = bytes.toString('latin1'), found = new Map(), streams = [];
    const start = /(\d+) 0 obj\s*/g;
    for (let m; (m = start.exec(text));) {
        const body = m.index + m[0].length;
        const streamAt = text.slice(body, text.indexOf('endobj', body)).search(/stream\r?\n/);
        const endAt = streamAt < 0 ? text.indexOf('endobj', body) : body + streamAt;
        const object = {dict: text.slice(body, endAt)};
        if (streamAt >= 0) {
            const from = endAt + text.slice(endAt).match(/stream\r?\n/)[0].length;
            streams.push({object, from});
            // Past the stream's bytes, which may hold anything.
            start.lastIndex = text.indexOf('endstream', from);
        }
        found.set(Number(m[1]), object);
    }
    if (found.size === 0) throw new Error('not a PDF this reader knows');
    for (const {object, from} of streams) {
        const direct = /\/Length (\d+)(?!\d| \d+ R)/.exec(object.dict);
        const indirect = /\/Length (\d+) 0 R/.exec(object.dict);
        const length = direct ? Number(direct[1]) :
            indirect          ? Number(found.get(Number(indirect[1]))?.dict.trim()) :
                                NaN;
        if (!Number.isInteger(length)) throw new Error(`a stream of no length: ${object.dict}`);
        object.stream = bytes.subarray(from, from + length);
    }
    // Objects kept inside object streams (Firefox's): N pairs of number and offset, then the
    // objects themselves from /First on.
    for (const holder of [...found.values()].filter((o) => /\/Type\s*\/ObjStm/.test(o.dict))) {
        const inner = decoded(holder).toString('latin1');
        const count = Number(/\/N (\d+)/.exec(holder.dict)[1]);
        const first = Number(/\/First (\d+)/.exec(holder.dict)[1]);
        const pairs = inner.slice(0, first).trim().split(/\s+/).map(Number);
        for (let i = 0; i < count; ++i) {
            const at = first + pairs[2 * i + 1];
            const end = i + 1 < count ? first + pairs[2 * i + 3] : inner.length;
            found.set(pairs[2 * i], {dict: inner.slice(at, end)});
        }
    }
    return found;
}

function decoded(object) {
    if (!/\/Filter \/FlateDecode/.test(object.dict) || /\/DecodeParms/.test(object.dict)) {
        throw new Error(`a stream this reader cannot decode: ${object.dict}`);
    }
    return zlib.inflateSync(object.stream);
}

// The operands and operators of a content stream, strings and arrays kept whole.
function tokens(content) {
    return content.toString('latin1').match(
               /\((?:\\.|[^\\)])*\)|\[[^\]]*\]|<<|>>|<[^>]*>|\/[^\s/[\]()<>]+|[^\s/[\]()<>]+/g) ??
        [];
}

function times(m, n) {
    return [
        m[0] * n[0] + m[1] * n[2], m[0] * n[1] + m[1] * n[3], m[2] * n[0] + m[3] * n[2],
        m[2] * n[1] + m[3] * n[3], m[4] * n[0] + m[5] * n[2] + n[4],
        m[4] * n[1] + m[5] * n[3] + n[5]
    ];
}

function reference(dict, key) {
    const m = new RegExp(`/${key} (\\d+) 0 R`).exec(dict);
    return m ? Number(m[1]) : null;
}

// [{images: [{width, height, placed: {x, y, width, height, rotated}, rgb(x, y)}], text}] a page.
export function readPdf(bytes) {
    const all = objects(bytes);
    const pages = [...all.values()].filter((o) => /\/Type \/Page\b/.test(o.dict));
    return pages.map((page) => {
        let resources = page.dict;
        const resourcesRef = reference(page.dict, 'Resources');
        if (resourcesRef !== null) resources = all.get(resourcesRef).dict;
        const xobjects = new Map();
        const list = /\/XObject\s*<<([^>]*)>>/.exec(resources);
        for (const m of (list?.[1] ?? '').matchAll(/\/(\S+) (\d+) 0 R/g)) {
            xobjects.set(m[1], all.get(Number(m[2])));
        }
        const contentRefs = /\/Contents\s*\[([^\]]*)\]/.exec(page.dict)?.[1] ??
            String(reference(page.dict, 'Contents'));
        const content = Buffer.concat([...contentRefs.matchAll(/(\d+)(?: 0 R)?/g)].map(
            (m) => decoded(all.get(Number(m[1])))));
        const result = {images: [], text: false};
        let ctm = [1, 0, 0, 1, 0, 0];
        const saved = [], operands = [];
        for (const token of tokens(content)) {
            if (/^[-+.\d]/.test(token) || /^[/([<]/.test(token)) {
                operands.push(token);
                continue;
            }
            if (token === 'q')
                saved.push(ctm);
            else if (token === 'Q')
                ctm = saved.pop();
            else if (token === 'cm')
                ctm = times(operands.slice(-6).map(Number), ctm);
            else if (token === 'BT')
                result.text = true;
            else if (token === 'Do') {
                const object = xobjects.get(operands.at(-1).slice(1));
                if (object && /\/Subtype \/Image/.test(object.dict)) {
                    result.images.push(image(object, ctm, all));
                }
            }
            operands.length = 0;
        }
        return result;
    });
}

function image(object, ctm, all) {
    const number = (key) => Number(new RegExp(`/${key} (\\d+)`).exec(object.dict)[1]);
    const width = number('Width'), height = number('Height');
    const iccRef = /\/ColorSpace \[\/ICCBased (\d+) 0 R\]/.exec(object.dict);
    const channels = iccRef ? Number(/\/N (\d+)/.exec(all.get(Number(iccRef[1])).dict)[1]) :
        /\/DeviceRGB/.test(object.dict) ? 3 :
                                          0;
    if (channels !== 3 || number('BitsPerComponent') !== 8) {
        throw new Error(`an image this reader does not know: ${object.dict}`);
    }
    const samples = decoded(object);
    if (samples.length !== width * height * 3) throw new Error('the image holds the wrong size');
    return {
        width,
        height,
        interpolated: /\/Interpolate true/.test(object.dict),
        // The unit square the image fills, through the matrix in force: its corner nearest the
        // page's origin (bottom left) and its size, in points.
        placed: {
            x: ctm[4],
            y: ctm[5],
            width: ctm[0],
            height: ctm[3],
            rotated: ctm[1] !== 0 || ctm[2] !== 0
        },
        rgb: (x, y) => [...samples.subarray((y * width + x) * 3, (y * width + x) * 3 + 3)],
    };
}
