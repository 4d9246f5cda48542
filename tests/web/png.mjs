// Reads PNG files as the tests meet them: Chromium's screenshots (RGB or RGBA) and the kit's
// saved pictures (8-bit palette), with every chunk and its CRC checked.
import zlib from 'node:zlib';

const crcTable = Array.from({length: 256}, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

function crc32(bytes) {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

// Undoes the per-row filters of `raw` (8-bit samples, `channels` a pixel).
function unfilter(raw, width, height, channels) {
    const stride = width * channels, out = Buffer.alloc(stride * height);
    for (let y = 0; y < height; ++y) {
        const type = raw[y * (stride + 1)],
              row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let i = 0; i < stride; ++i) {
            const a = i >= channels ? out[y * stride + i - channels] : 0;
            const b = y > 0 ? out[(y - 1) * stride + i] : 0;
            const c = y > 0 && i >= channels ? out[(y - 1) * stride + i - channels] : 0;
            let predicted;
            if (type === 0)
                predicted = 0;
            else if (type === 1)
                predicted = a;
            else if (type === 2)
                predicted = b;
            else if (type === 3)
                predicted = (a + b) >> 1;
            else if (type === 4) {
                const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b),
                      pc = Math.abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            } else
                throw new Error(`unknown PNG filter ${type} on row ${y}`);
            out[y * stride + i] = (row[i] + predicted) & 0xff;
        }
    }
    return out;
}

// The PNG's chunks in order ({type, data}), its header, palette and samples:
// {width, height, colourType, chunks, palette, indices (palette pictures), rgb(x, y)}.
export function readPng(bytes) {
    if (!bytes.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]))) {
        throw new Error('not a PNG file');
    }
    const chunks = [];
    for (let at = 8; at < bytes.length;) {
        const length = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8);
        const data = bytes.subarray(at + 8, at + 8 + length);
        if (crc32(bytes.subarray(at + 4, at + 8 + length)) !==
            bytes.readUInt32BE(at + 8 + length)) {
            throw new Error(`bad CRC on the ${type} chunk`);
        }
        chunks.push({type, data});
        at += 12 + length;
    }
    const header = chunks[0];
    if (header?.type !== 'IHDR') throw new Error('the PNG does not start with its header');
    const width = header.data.readUInt32BE(0), height = header.data.readUInt32BE(4);
    const depth = header.data[8], colourType = header.data[9], interlace = header.data[12];
    const channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colourType];
    if (depth !== 8 || interlace !== 0 || !channels) {
        throw new Error(`PNG of depth ${depth}, colour type ${colourType}, interlace ${interlace}`);
    }
    const packed = Buffer.concat(chunks.filter((c) => c.type === 'IDAT').map((c) => c.data));
    const raw = zlib.inflateSync(packed);
    if (raw.length !== (width * channels + 1) * height) {
        throw new Error(
            `the image data holds ${raw.length} bytes, not ${(width * channels + 1) * height}`);
    }
    const samples = unfilter(raw, width, height, channels);
    const plte = chunks.find((c) => c.type === 'PLTE')?.data;
    const palette = plte ?
        Array.from({length: plte.length / 3}, (_, i) => [...plte.subarray(3 * i, 3 * i + 3)]) :
        [];
    const rgb = colourType === 3 ?
        (x, y) => palette[samples[y * width + x]] :
        (x, y) => [...samples.subarray((y * width + x) * channels, (y * width + x) * channels + 3)];
    return {
        width,
        height,
        colourType,
        chunks,
        palette,
        indices: colourType === 3 ? samples : null,
        rgb,
        raw
    };
}
