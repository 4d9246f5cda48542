import {startBrowser, browsers} from './browser.mjs';
import {readPng} from './png.mjs';
const b = await startBrowser(browsers[0]);
const ctx = await b.context();
const page = await ctx.newPage();
for (const scale of [3, 1.25]) {
  await page.setViewport({width: 900, height: 800, deviceScaleFactor: scale});
  for (const top of [88, 88.3333, 88.6667, 88.671875, 88.8, 89]) {
    await page.setContent(`<body style="margin:0;background:#202020"><canvas id=c width=640 height=480 style="position:absolute;left:8px;top:${top}px;width:${640/scale}px;height:${480/scale}px;image-rendering:pixelated"></canvas><script>const c=document.getElementById('c').getContext('2d',{alpha:false});c.fillStyle='#fff';c.fillRect(0,0,640,480);c.fillStyle='#000';c.fillRect(0,0,640,1);</script>`);
    await new Promise(r => setTimeout(r, 100));
    const shot = readPng(Buffer.from(await page.screenshot()));
    const col = []; const y0 = Math.floor(top*scale); for (let y = y0-1; y < y0+3; y++) col.push(y + ':' + shot.rgb(100, y)[0]);
    const r = await page.evaluate(() => document.getElementById('c').getBoundingClientRect().top);
    console.log(scale, top, r, r*scale, col.join(' '));
  }
}
await b.close();
