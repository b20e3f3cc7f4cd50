// The tests' instruments, installed into a page before its scripts run
// (browser.mjs adds this file to every page it opens): the web backend
// tells window.demoTestHooks when the program opens, presents, waits and
// wakes and when the canvas is drawn, and these keep the figures the tests
// read:
//   demoStats(seconds)  frames presented so far; the program's frame rate,
//                       present time and work per frame, and the rate the
//                       canvas is drawn at, over the last seconds
//   demoReadPixels()    what the canvas shows, RGBA, top row first
//   demoFrame()         the frame on the canvas as the program made it
//   demoKeepFrames(n)   keep the program's last n frames (4 unless asked)
//   demoFindFrame(png)  which kept frame a screenshot of the canvas (a PNG
//                       as base64) is, pixel for pixel: its number, or
//                       null and the fewest pixels any kept frame differs in
(() => {
  let page = null;     // what the backend handed over at open
  let frames = 0;
  // The program's last few frames as it made them, by number: the canvas
  // shows one of them, at the browser's refresh.
  const made = new Map();
  let keep = 4;
  let onCanvas = 0;
  const drawnAt = [];
  // Busy time: from each wake-up to the next wait, added up per frame.
  let busyStart = 0, busy = 0;
  const presentedAt = [], presentMs = [], workMs = [];

  window.demoTestHooks = {
    opened(handed) {
      page = handed;
      busyStart = performance.now();
    },
    presented(number, address, width, height, start, end) {
      const size = width * height * 4;
      let copy = null;
      while (made.size >= keep) {
        copy = made.get(Math.min(...made.keys()));
        made.delete(Math.min(...made.keys()));
      }
      if (!copy || copy.length !== size) copy = new Uint8Array(size);
      copy.set(page.heap().subarray(address, address + size));
      made.set(number, copy);
      frames++;
      presentedAt.push(end);
      presentMs.push(end - start);
      workMs.push(busy + end - busyStart);
      busy = 0;
      busyStart = end;
      if (presentedAt.length > 2000) {
        for (const list of [presentedAt, presentMs, workMs]) list.splice(0, 1000);
      }
    },
    waiting() {
      busy += performance.now() - busyStart;
    },
    woke() {
      busyStart = performance.now();
    },
    drawn(number) {
      onCanvas = number;
      drawnAt.push(performance.now());
      if (drawnAt.length > 2000) drawnAt.splice(0, 1000);
    },
  };

  const median = (values) => {
    if (values.length === 0) return 0;
    const sorted = values.slice().sort((a, b) => a - b);
    return sorted[sorted.length >> 1];
  };
  const mean = (values) => (values.length ? values.reduce((a, b) => a + b, 0) / values.length : 0);

  window.demoStats = (seconds) => {
    const since = performance.now() - 1000 * (seconds || 2);
    let first = 0;
    while (first < presentedAt.length && presentedAt[first] < since) first++;
    const times = presentedAt.slice(first);
    const span = times.length > 1 ? times[times.length - 1] - times[0] : 0;
    const present = presentMs.slice(first), work = workMs.slice(first);
    const draws = drawnAt.filter((t) => t >= since);
    const drawSpan = draws.length > 1 ? draws[draws.length - 1] - draws[0] : 0;
    return {
      frames,
      presenter: page ? page.presenter.kind : 'none',
      fullScreenMode: page ? page.fullScreen : false,
      keyboardLocked: page ? page.keyboardLocked() : false,
      fps: span > 0 ? (times.length - 1) * 1000 / span : 0,
      drawnFps: drawSpan > 0 ? (draws.length - 1) * 1000 / drawSpan : 0,
      presentMedianMs: median(present),
      presentMeanMs: mean(present),
      workMedianMs: median(work),
      workMeanMs: mean(work),
    };
  };
  window.demoReadPixels = () => page.presenter.readPixels();
  window.demoFrame = () => made.get(onCanvas) || null;
  window.demoKeepFrames = (n) => { keep = n; };
  window.demoFindFrame = async (png) => {
    const blob = await (await fetch(`data:image/png;base64,${png}`)).blob();
    const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const shot = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let fewest = Infinity;
    for (const [number, frame] of made) {
      if (frame.length !== shot.length) continue;
      let differ = 0;
      for (let i = 0; i < shot.length; i += 4) {
        if (shot[i] !== frame[i] || shot[i + 1] !== frame[i + 1] || shot[i + 2] !== frame[i + 2]) differ++;
      }
      if (differ === 0) return { number, fewest: 0 };
      fewest = Math.min(fewest, differ);
    }
    return { number: null, fewest, kept: made.size, size: [bitmap.width, bitmap.height] };
  };
})();
