import {startBrowser, browsers, startSite, openPage} from './browser.mjs';
import {readPng} from './png.mjs';
const site = await startSite();
const kind = browsers[0];
const b = await startBrowser(kind);
for (const scale of [3, 1.25, 1.5]) {
  const {page} = await openPage(b, site.served, {scale, width: 900, height: 800});
  for (const top of [null, 0, 0.1, 0.2, 0.3]) {
    const info = await page.evaluate((top) => { const c = document.getElementById('picture'); if (top !== null) c.style.top = top + 'px'; const r = c.getBoundingClientRect(); return [r.top, c.style.top, getComputedStyle(c).top]; }, top);
    const shot = readPng(Buffer.from(await page.screenshot()));
    let first = -1, blend = [];
    for (let y = 0; y < shot.height; y++) { const v = shot.rgb(12*scale|0, y)[0]; if (v < 32) { first = y; blend = [shot.rgb(12*scale|0, y-1)[0], v, shot.rgb(12*scale|0, y+1)[0]]; break; } }
    console.log(scale, top, info, 'device top', info[0]*scale, 'first dark row', first, blend);
  }
  await page.close();
}
await b.close();
await site.close();
