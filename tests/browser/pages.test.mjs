// The pages in a real browser: both demos load without a console error,
// draw, keep their pace, keep the keys' rules and end on Escape with exit
// code 0; a page that cannot draw, or cannot load its program, says so.
// DEMOS_SITE_DIR is the web build's site folder.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { openPage, openSite, waitForFrames } from './browser.mjs';

const SITE_DIR = process.env.DEMOS_SITE_DIR;
let site;

before(async () => {
  assert.ok(SITE_DIR, 'DEMOS_SITE_DIR names the web build\'s site folder');
  site = await openSite(SITE_DIR);
});
after(async () => {
  if (site) await site.close();
});

// What the canvas shows, looked at in the page: the most common colour
// (the background), how many pixels are brighter than it by more than 48
// in a channel (swirl's trails) or not black at all (worms' paint), and
// whether the shown picture is, pixel for pixel, the frame the program made.
function lookAtCanvas(tab) {
  return tab.evaluate(() => {
    const shown = window.demoReadPixels();
    const made = window.demoFrame();
    const counts = new Map();
    for (let i = 0; i < shown.length; i += 4) {
      const colour = shown[i] << 16 | shown[i + 1] << 8 | shown[i + 2];
      counts.set(colour, (counts.get(colour) || 0) + 1);
    }
    let background = 0, backgroundPixels = 0;
    for (const [colour, n] of counts) {
      if (n > backgroundPixels) [background, backgroundPixels] = [colour, n];
    }
    const bg = [background >> 16 & 255, background >> 8 & 255, background & 255];
    let brighter = 0, lit = 0, mismatch = -1;
    for (let i = 0; i < shown.length; i += 4) {
      if (shown[i] > bg[0] + 48 || shown[i + 1] > bg[1] + 48 || shown[i + 2] > bg[2] + 48) brighter++;
      if (shown[i] || shown[i + 1] || shown[i + 2]) lit++;
      if (mismatch < 0 && (!made || shown[i] !== made[i] || shown[i + 1] !== made[i + 1] ||
                           shown[i + 2] !== made[i + 2])) {
        mismatch = i / 4;
      }
    }
    return { pixels: shown.length / 4, background: bg, backgroundPixels, brighter, lit,
             mismatch, frames: window.demoStats().frames };
  });
}

// What the browser shows of the canvas (a screenshot of it) is one of the
// frames the program made, pixel for pixel: the frames made while the
// screenshot is taken are kept to look for it among. A screenshot slower
// than the frames kept (a busy machine) is taken again; a screen that
// differs from the frames fails every time.
async function screenShowsAFrame(tab) {
  const box = await tab.$eval('#canvas', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
  let found;
  for (let attempt = 0; attempt < 5; attempt++) {
    await tab.evaluate(() => window.demoKeepFrames(60));
    await framesGoOn(tab, 2);
    const png = (await tab.screenshot({ clip: box, type: 'png' })).toString('base64');
    found = await tab.evaluate((shot) => window.demoFindFrame(shot), png);
    await tab.evaluate(() => window.demoKeepFrames(4));
    if (found.number !== null) return;
  }
  assert.fail(`the screen shows none of the frames made: ${JSON.stringify(found)}`);
}

async function load(page, viewport) {
  const opened = await openPage(site, page, viewport);
  await opened.tab.goto(site.url(page));
  return opened;
}

// Waits for `frames` more frames; fails if the program ends meanwhile.
async function framesGoOn(tab, frames) {
  const now = await tab.evaluate(() => window.demoStats().frames);
  await waitForFrames(tab, now + frames);
  assert.equal(await tab.evaluate(() => window.demoExitCode), undefined, 'still running');
}

async function waitForEnd(tab) {
  await tab.waitForFunction(() => window.demoExitCode !== undefined, null, { timeout: 5000 });
  return tab.evaluate(() => ({
    code: window.demoExitCode,
    status: document.getElementById('status').textContent,
  }));
}

// Key events as the browser would send them, all in one task (so the
// program takes them together at its next look at the keys).
function sendKeyEvents(tab, events) {
  return tab.evaluate((list) => {
    for (const [type, init] of list) {
      window.dispatchEvent(type === 'blur' ? new FocusEvent('blur')
                                           : new KeyboardEvent(type, init));
    }
  }, events);
}
const ESCAPE = { key: 'Escape', code: 'Escape' };

test('the index page links both demos', async () => {
  const { tab, errors, context } = await load('index.html');
  const links = await tab.$$eval('a', (as) => as.map((a) => a.getAttribute('href')));
  assert.deepEqual(links.sort(), ['swirl.html', 'worms.html']);
  assert.deepEqual(errors, []);
  await context.close();
});

// The pages present with putImageData; WebGL is there on request.
const PRESENTERS = ['2d', 'webgl'];
for (const present of PRESENTERS) {
  test(`swirl (${present}): trails over the tint, shown as made, ended by Escape`, async () => {
    const { tab, errors, context } = await load(`swirl.html?present=${present}`);
    await waitForFrames(tab, 30);
    await tab.waitForTimeout(3000);
    const stats = await tab.evaluate(() => window.demoStats(2));
    assert.ok(stats.presenter.startsWith(present), `presents with ${stats.presenter}`);
    // A 16 ms timer: at most 62.5 frames a second, as the page measures
    // them; the canvas is drawn at the browser's refresh (60 Hz here), never
    // more. How close to that a busy machine comes is measure.mjs's to say.
    assert.ok(stats.fps > 10 && stats.fps < 69, `${stats.fps} fps`);
    assert.ok(stats.drawnFps > 5 && stats.drawnFps < 61.5, `canvas drawn ${stats.drawnFps} times a second`);
    const picture = await lookAtCanvas(tab);
    assert.equal(picture.pixels, 800 * 600);
    assert.equal(picture.mismatch, -1, 'the canvas shows the frame the program made');
    await screenShowsAFrame(tab);
    assert.ok(picture.backgroundPixels > picture.pixels / 2, 'mostly the tint');
    assert.ok(picture.brighter > 500 && picture.brighter < picture.pixels / 2,
              `${picture.brighter} trail pixels`);
    const box = await tab.$eval('#canvas', (c) => [c.clientWidth, c.clientHeight]);
    assert.deepEqual(box, [800, 600], 'an 800 x 600 canvas, 1:1');

    await tab.keyboard.press('Escape');
    const end = await waitForEnd(tab);
    assert.equal(end.code, 0);
    assert.match(end.status, /ended.*(Reload|Start again)/);
    const last = await lookAtCanvas(tab);
    assert.ok(last.brighter > 500, 'the last frame stays on the page');
    assert.deepEqual(errors, []);
    await context.close();
  });
}

test('swirl: a key held since before the focus, or pressed before the focus went, does not end it', async () => {
  const { tab, errors, context } = await load('swirl.html');
  await waitForFrames(tab, 10);
  const cases = [
    ['held since before the focus: only auto-repeats',
     [['keydown', { ...ESCAPE, repeat: true }], ['keydown', { ...ESCAPE, repeat: true }]]],
    ['... then released', [['keyup', ESCAPE]]],
    ['pressed, then the focus lost before the program looked',
     [['keydown', ESCAPE], ['keyup', ESCAPE], ['blur']]],
    ['other keys', [['keydown', { key: 'a', code: 'KeyA' }], ['keyup', { key: 'a', code: 'KeyA' }],
                    ['keydown', { key: ' ', code: 'Space' }]]],
  ];
  for (const [what, events] of cases) {
    await sendKeyEvents(tab, events);
    await framesGoOn(tab, 10).catch((error) => assert.fail(`${what}: ${error.message}`));
  }
  // A press the page sees as a press ends it.
  await sendKeyEvents(tab, [['keydown', ESCAPE], ['keyup', ESCAPE]]);
  assert.equal((await waitForEnd(tab)).code, 0);
  assert.deepEqual(errors, []);
  await context.close();
});

for (const present of PRESENTERS) {
  test(`worms (${present}): paints the page-filling picture, ends only while Escape is held`, async () => {
    const viewport = { width: 1280, height: 720 };
    const { tab, errors, context } = await load(`worms.html?present=${present}`, viewport);
    await waitForFrames(tab, 20);
    const early = await lookAtCanvas(tab);
    await tab.waitForTimeout(1500);
    const later = await lookAtCanvas(tab);
    assert.equal(later.mismatch, -1, 'the canvas shows the picture the program made');
    await screenShowsAFrame(tab);
    assert.ok(later.lit > early.lit && later.lit > 2000, `painted ${early.lit}, then ${later.lit} pixels`);
    // The canvas fills the page above the status line at its own pixels (the
    // browser scales nothing), and the program's 1024 x 768 picture is scaled
    // to fit it, aspect kept, centred on black.
    const fit = await tab.evaluate(() => {
      const stage = document.getElementById('stage').getBoundingClientRect();
      const canvas = document.getElementById('canvas');
      const box = canvas.getBoundingClientRect();
      return { stage: [stage.width, stage.height], size: [canvas.width, canvas.height],
               box: [box.left - stage.left, box.top - stage.top, box.width, box.height] };
    });
    const [width, height] = [Math.floor(fit.stage[0]), Math.floor(fit.stage[1])];
    assert.equal(width, viewport.width);
    assert.ok(height > viewport.height - 80, `stage ${fit.stage}`);
    assert.deepEqual(fit.size, [width, height]);
    assert.deepEqual(fit.box, [0, 0, width, height], 'shown at its own pixels, at the top-left');
    assert.equal(later.pixels, width * height);
    const shownWidth = Math.floor(1024 * height / 768), band = Math.floor((width - shownWidth) / 2);
    const edges = await tab.evaluate(([w, h, band]) => {
      const shown = window.demoReadPixels();
      const column = (x) => {
        let lit = 0;
        for (let y = 0; y < h; y++) lit += shown[(y * w + x) * 4] || shown[(y * w + x) * 4 + 1] || shown[(y * w + x) * 4 + 2] ? 1 : 0;
        return lit;
      };
      return { bands: column(band - 1) + column(w - band), opaque: shown.every((v, i) => i % 4 !== 3 || v === 255) };
    }, [width, height, band]);
    assert.equal(edges.bands, 0, 'black bands either side');
    assert.ok(edges.opaque, 'every pixel opaque');

    // A resized page (now taller than wide): the canvas follows, the picture
    // is fitted again, all of it shown as made.
    await tab.setViewportSize({ width: 700, height: 900 });
    await tab.waitForFunction(() => {
      const stage = document.getElementById('stage').getBoundingClientRect();
      const canvas = document.getElementById('canvas');
      return canvas.width === Math.floor(stage.width) && canvas.height === Math.floor(stage.height);
    }, null, { timeout: 10000 });
    await framesGoOn(tab, 5);
    const resized = await lookAtCanvas(tab);
    assert.equal(resized.mismatch, -1, 'after the resize the canvas shows the picture the program made');
    assert.equal(resized.pixels % 700, 0, `${resized.pixels} pixels, 700 a row`);
    assert.ok(resized.lit > 2000, `${resized.lit} painted pixels after the resize`);

    // A tap between two frames is not Escape held down.
    await sendKeyEvents(tab, [['keydown', ESCAPE], ['keyup', ESCAPE]]);
    await framesGoOn(tab, 10);
    await tab.keyboard.down('Escape');
    const end = await waitForEnd(tab);
    await tab.keyboard.up('Escape');
    assert.equal(end.code, 0);
    assert.deepEqual(errors, []);
    await context.close();
  });
}

// In the browser's full screen Escape belongs to the browser (it leaves full
// screen) unless the page could lock the key: either way it ends worms.
const FULL_SCREEN_CASES = [
  ['Escape locked by the page reaches worms', true],
  ['no lock offered: leaving full screen is the Escape', false],
];
for (const [what, lockOffered] of FULL_SCREEN_CASES) {
  test(`worms, full screen on a click: ${what}`, async () => {
    const { tab, errors, context } = await openPage(site, 'worms.html');
    if (!lockOffered) {
      await tab.addInitScript(() => {
        navigator.keyboard.lock = () => Promise.reject(new Error('not offered'));
      });
    }
    await tab.goto(site.url('worms.html'));
    await waitForFrames(tab, 10);
    await tab.click('#canvas');
    await tab.waitForFunction(() => document.fullscreenElement?.id === 'stage', null, { timeout: 5000 });
    await framesGoOn(tab, 10);
    const locked = (await tab.evaluate(() => window.demoStats())).keyboardLocked;
    assert.equal(locked, lockOffered);
    if (locked) {
      await tab.keyboard.down('Escape');
    } else {
      // What the browser does with that Escape (a script cannot press it for
      // the browser): it leaves full screen, and the page gets no key event.
      await tab.evaluate(() => document.exitFullscreen());
    }
    const end = await waitForEnd(tab);
    if (locked) await tab.keyboard.up('Escape');
    assert.equal(end.code, 0);
    await tab.waitForFunction(() => !document.fullscreenElement, null, { timeout: 5000 });
    assert.deepEqual(errors, []);
    await context.close();
  });
}

// The page's thread taken from the program for half a second (a busy
// browser): afterwards it goes on at its pace, without running the missed
// frames back to back (at 16 ms a frame, about 31 of them).
for (const demo of ['swirl', 'worms']) {
  test(`${demo}: no catching up after a stall`, async () => {
    const { tab, errors, context } = await load(`${demo}.html`);
    await waitForFrames(tab, 20);
    const after = await tab.evaluate(async () => {
      const before = window.demoStats().frames;
      const end = performance.now() + 500;
      while (performance.now() < end) {}
      await new Promise((done) => setTimeout(done, 200));
      return { frames: window.demoStats().frames - before, ms: performance.now() - end };
    });
    // One frame at once, then one every 16 or 17 ms; a catch-up would add ~31.
    const paced = Math.ceil(after.ms / 16) + 4;
    assert.ok(after.frames <= paced, `${after.frames} frames in the ${after.ms} ms after the stall`);
    await framesGoOn(tab, 5);
    assert.deepEqual(errors, []);
    await context.close();
  });
}

test('a browser that cannot draw on the canvas: the page says so', async () => {
  const { tab, context } = await openPage(site, 'swirl.html');
  await tab.addInitScript(() => {
    HTMLCanvasElement.prototype.getContext = () => null;
    OffscreenCanvas.prototype.getContext = () => null;
  });
  await tab.goto(site.url('swirl.html'));
  const end = await waitForEnd(tab);
  assert.equal(end.code, 1);
  assert.match(end.status, /could not run: .*cannot draw/);
  assert.equal(await tab.$eval('#status', (s) => s.className), 'failed');
  await context.close();
});

// Opened from disk the pages cannot run (no WebAssembly from file:): each
// says so in its own text, with the command that serves it.
const FROM_DISK = [
  ['swirl.html', '#status'],
  ['worms.html', '#status'],
  ['index.html', '#from-file'],
];
for (const [page, where] of FROM_DISK) {
  test(`${page} opened from disk says to serve it over HTTP, and how`, async () => {
    const { tab, context } = await openPage(site, page);
    await tab.goto(pathToFileURL(resolve(SITE_DIR, page)).href);
    await tab.waitForFunction((selector) => {
      const element = document.querySelector(selector);
      return element && !element.hidden && /served over HTTP/.test(element.textContent);
    }, where, { timeout: 10000 });
    const text = await tab.$eval(where, (element) => element.textContent);
    assert.match(text, /bash scripts\/run\.sh web/);
    if (where === '#status') {
      // And it stays said: the loader does not replace it with its own words.
      await tab.waitForTimeout(1000);
      assert.match(await tab.$eval(where, (element) => element.textContent), /served over HTTP/);
    }
    await context.close();
  });
}

test('a page whose .wasm file is missing says it could not load it', async () => {
  const { tab, context } = await openPage(site, 'swirl.html');
  await tab.route('**/swirl.wasm', (route) => route.fulfill({ status: 404, body: 'not found\n' }));
  await tab.goto(site.url('swirl.html'));
  await tab.waitForFunction(() => /could not load swirl\.wasm/.test(
    document.getElementById('status').textContent), null, { timeout: 10000 });
  const status = await tab.$eval('#status', (s) => ({ text: s.textContent, kind: s.className }));
  assert.match(status.text, /404/);
  assert.doesNotMatch(status.text, /ASSERTIONS/);
  assert.equal(status.kind, 'failed');
  await context.close();
});
