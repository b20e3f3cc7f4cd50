// Debian's Chromium, headless, driven by playwright-core, and the site
// served for it: shared by the browser tests, the screenshots of
// scripts/run.sh web and the measurements.
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serve } from '../../pages/serve.mjs';

export const CHROMIUM = process.env.DEMOS_CHROMIUM || '/usr/bin/chromium';
// The figures the tests read, installed into every page opened here.
const INSTRUMENTS = fileURLToPath(new URL('./instruments.js', import.meta.url));

// Starts the server on `siteDir` and a fresh headless Chromium (playwright
// gives it a new empty profile). Returns { browser, url(page), close() }.
export async function openSite(siteDir) {
  const server = await serve(siteDir);
  let browser;
  try {
    browser = await chromium.launch({
      executablePath: CHROMIUM,
      headless: true,
      // As root, without a GPU (WebGL on SwiftShader), without the network.
      args: [
        '--no-sandbox', '--disable-gpu', '--enable-unsafe-swiftshader', '--disable-quic',
        '--no-first-run', '--disable-background-networking', '--disable-component-update',
        '--disable-sync',
      ],
    });
  } catch (error) {
    server.close();
    throw error;
  }
  const base = `http://127.0.0.1:${server.address().port}/`;
  return {
    browser,
    url: (page) => base + page,
    async close() {
      await browser.close().catch(() => {});
      server.closeAllConnections();
      server.close();
    },
  };
}

// Opens `page` of the site in a new tab with the given viewport and the
// tests' instruments. Every console error and uncaught page error is
// collected in `errors`.
export async function openPage(site, page, viewport = { width: 1280, height: 720 }) {
  const context = await site.browser.newContext({ viewport });
  await context.addInitScript({ path: INSTRUMENTS });
  const tab = await context.newPage();
  const errors = [];
  tab.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  tab.on('pageerror', (error) => errors.push(String(error)));
  return { tab, errors, context };
}

// Resolves once the program has presented `frames` frames.
export async function waitForFrames(tab, frames, timeout = 20000) {
  await tab.waitForFunction(
    (n) => typeof window.demoStats === 'function' && window.demoStats().frames >= n,
    frames, { timeout, polling: 50 });
}
