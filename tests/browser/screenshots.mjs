// Opens both pages in headless Chromium, saves a screenshot of each after a
// few seconds, then ends each demo as a user would (swirl: a press of
// Escape; worms: Escape held down) and checks that the page reports exit
// code 0. `node tests/browser/screenshots.mjs SITE_DIR OUT_DIR [SECONDS]`.
import { join } from 'node:path';
import { mkdir } from 'node:fs/promises';
import { openPage, openSite, waitForFrames } from './browser.mjs';

const [siteDir, outDir, seconds = '4'] = process.argv.slice(2);
if (!siteDir || !outDir) {
  console.error('usage: node tests/browser/screenshots.mjs SITE_DIR OUT_DIR [SECONDS]');
  process.exit(2);
}
await mkdir(outDir, { recursive: true });
const DEMOS = [
  ['swirl', { width: 1000, height: 700 }],
  ['worms', { width: 1280, height: 800 }],
];
let failed = false;
const site = await openSite(siteDir);
try {
  for (const [demo, viewport] of DEMOS) {
    const { tab, errors, context } = await openPage(site, `${demo}.html`, viewport);
    await tab.goto(site.url(`${demo}.html`));
    await waitForFrames(tab, 10);
    await tab.waitForTimeout(Number(seconds) * 1000);
    const stats = await tab.evaluate(() => window.demoStats(2));
    const screenshot = join(outDir, `${demo}-web-screenshot.png`);
    await tab.screenshot({ path: screenshot });
    if (demo === 'worms') {
      await tab.keyboard.down('Escape');
    } else {
      await tab.keyboard.press('Escape');
    }
    await tab.waitForFunction(() => window.demoExitCode !== undefined, null, { timeout: 5000 })
      .catch(() => {});
    const code = await tab.evaluate(() => window.demoExitCode);
    const ended = join(outDir, `${demo}-web-ended.png`);
    await tab.screenshot({ path: ended });
    console.log(`run: ${demo} in Chromium: ${stats.fps.toFixed(1)} fps, ` +
                `exit code ${code === undefined ? 'none (still running)' : code}`);
    console.log(`run: screenshots saved to ${screenshot} and ${ended} (after the end)`);
    for (const error of errors) console.log(`run: ${demo} console error: ${error}`);
    if (code !== 0 || errors.length > 0) failed = true;
    await context.close();
  }
} finally {
  await site.close();
}
process.exit(failed ? 1 : 0);
