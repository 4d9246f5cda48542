import {startBrowser, browsers, startSite, openPage} from './browser.mjs';
import {firstDifference, shownPicture} from './picture.mjs';
const site = await startSite();
for (const kind of browsers) {
const b = await startBrowser(kind);
for (const scale of [0.7, 0.9, 1.1, 1.25, 1.5, 1.75, 3]) {
  const {page} = await openPage(b, site.served, {scale, width: Math.round(2400/scale), height: Math.round(2160/scale)});
  const top = await page.evaluate(() => document.getElementById('picture').getBoundingClientRect().top);
  console.log(kind.name, scale, top, top*scale, firstDifference(await shownPicture(page), Math.round(scale) || 1));
  await page.close();
}
await b.close();
}
await site.close();
