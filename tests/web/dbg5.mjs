import {startBrowser, browsers, startSite, openPage} from './browser.mjs';
const site = await startSite();
const b = await startBrowser(browsers[0]);
for (const [scale, w] of [[3, 360], [1.75, 1097], [1.5, 900]]) {
  const {page} = await openPage(b, site.served, {scale, width: w, height: 700, mobile: scale === 3});
  const got = await page.evaluate(() => new Promise((resolve) => {
    const c = document.getElementById('picture');
    const out = [];
    const ro = new ResizeObserver((entries) => { const e = entries[0]; out.push([c.style.width, e.devicePixelContentBoxSize?.[0]?.inlineSize, e.contentBoxSize[0].inlineSize]); });
    ro.observe(c, {box: 'device-pixel-content-box'});
    setTimeout(() => { const w = parseFloat(c.style.width); c.style.width = (w + 0.01) + 'px'; }, 100);
    setTimeout(() => { const w = parseFloat(c.style.width); c.style.width = (w + 0.01) + 'px'; }, 200);
    setTimeout(() => resolve(out), 400);
  }));
  console.log(scale, JSON.stringify(got));
  await page.close();
}
await b.close(); await site.close();
