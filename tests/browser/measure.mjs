// Measures both demos in headless Chromium with each way of presenting a
// frame (WebGL texture upload, 2D putImageData): frame rate, present time
// and the program's work per frame, as the page itself measures them.
// `node tests/browser/measure.mjs SITE_DIR [SECONDS]`; prints one line each.
import { openSite, openPage, waitForFrames } from './browser.mjs';

const [siteDir, seconds = '5'] = process.argv.slice(2);
if (!siteDir) {
  console.error('usage: node tests/browser/measure.mjs SITE_DIR [SECONDS]');
  process.exit(2);
}
const site = await openSite(siteDir);
try {
  for (const demo of ['swirl', 'worms']) {
    for (const present of ['webgl', '2d']) {
      const { tab, context } = await openPage(site, `${demo}.html`);
      await tab.goto(site.url(`${demo}.html?present=${present}`));
      await waitForFrames(tab, 30);
      await tab.waitForTimeout(Number(seconds) * 1000);
      const s = await tab.evaluate((n) => window.demoStats(n), Number(seconds));
      const ms = (v) => v.toFixed(2).padStart(5);
      console.log(`${demo.padEnd(5)} ${s.presenter.padEnd(6)} ${s.fps.toFixed(2)} fps` +
                  `  present median ${ms(s.presentMedianMs)} mean ${ms(s.presentMeanMs)} ms` +
                  `  work median ${ms(s.workMedianMs)} mean ${ms(s.workMeanMs)} ms`);
      await context.close();
    }
  }
} finally {
  await site.close();
}
