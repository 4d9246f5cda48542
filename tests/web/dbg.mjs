import {startBrowser, browsers, startSite, openPage} from './browser.mjs';
import {readPng} from './png.mjs';
const site = await startSite();
for (const kind of browsers) {
  const b = await startBrowser(kind);
  for (const scale of [3, 1.25]) {
  const {page} = await openPage(b, site.served, {scale, width: 900, height: 800});
  const info = await page.evaluate(() => { const r = document.getElementById('picture').getBoundingClientRect(); const c = document.getElementById('picture'); return [r.left, r.top, r.width, r.height, c.style.marginTop, c.style.marginLeft, devicePixelRatio, scrollY]; });
  const shot = readPng(Buffer.from(await page.screenshot({fullPage: true})));
  const vshot = readPng(Buffer.from(await page.screenshot()));
  const x0 = Math.round(info[0]*scale), y0 = Math.round(info[1]*scale);
  const row = []; for (let y = y0-2; y < y0+3; y++) { const r=[]; for (let x = x0-2; x < x0+5; x++) r.push(shot.rgb(x,y)[0]); row.push(r.join(',')); }
  const vrow = []; for (let y = y0-2; y < y0+3; y++) { const r=[]; for (let x = x0-2; x < x0+5; x++) r.push(vshot.rgb(x,y)[0]); vrow.push(r.join(',')); }
  console.log(kind.name, scale, info, shot.width, shot.height, vshot.width, vshot.height, x0, y0, row, vrow);
  await page.close();
  }
  await b.close();
}
await site.close();
