// Runs the backend contract suite (tests/contract/) on the web backend, in
// headless Chromium, playing the part the other places' runners play
// (tests/contract/backend_contract_e2e.sh): the suite and this script talk
// through files in the page's memory file system (/runner). It holds a key
// down, with the browser's auto-repeats, once the suite is ready for it,
// and opens the page once more without a canvas for the failed open.
// `node tests/browser/contract.mjs DIR`, DIR holding backend_contract_test.html;
// prints the suite's output; exits 0 when both runs passed.
import { openSite } from './browser.mjs';

const [dir] = process.argv.slice(2);
if (!dir) {
  console.error('usage: node tests/browser/contract.mjs DIR');
  process.exit(2);
}
const PAGE = 'backend_contract_test.html';
const SUITE_LIMIT = 240000;  // ms: the suite's own waits are bounded well within it
// GoogleTest's last words: "[  PASSED  ] 7 tests." and, after any failure,
// "[  FAILED  ] 1 test, listed below:". The page's program keeps running
// once main has waited, so its exit code never comes: these say the end.
const SUMMARY = /^\[  (PASSED|FAILED)  \] \d+ tests?[.,]/;

const site = await openSite(dir);

async function run(what, query, runner = async () => {}) {
  const context = await site.browser.newContext({ viewport: { width: 1024, height: 768 } });
  const tab = await context.newPage();
  tab.on('pageerror', (error) => console.log(`${what}: page error: ${error}`));
  try {
    await tab.goto(site.url(`${PAGE}?${query}`));
    await runner(tab);
    await tab.waitForFunction((summary) => window.demoOutput.some((line) => new RegExp(summary).test(line)) ||
                                           window.demoExitCode !== undefined,
                              SUMMARY.source, { timeout: SUITE_LIMIT, polling: 100 });
  } catch (error) {
    console.log(`${what}: ${error.message.split('\n')[0]}`);
  }
  const output = await tab.evaluate(() => window.demoOutput || []);
  console.log(`--- ${what}\n${output.join('\n')}`);
  await context.close();
  const summary = output.filter((line) => SUMMARY.test(line));
  return summary.length > 0 && summary.every((line) => line.includes('PASSED'));
}

// The key: pressed, then an auto-repeat every 33 ms for a second and more
// (playwright flags a second keydown of a held key as a repeat), released.
async function holdKey(tab) {
  await tab.waitForFunction(() => !!window.Module?.FS?.analyzePath('/runner/ready-for-keys').exists,
                            null, { timeout: SUITE_LIMIT, polling: 50 });
  for (let i = 0; i < 36; i++) {
    await tab.keyboard.down('a');
    await tab.waitForTimeout(33);
  }
  await tab.keyboard.up('a');
}

let passed = false;
try {
  const withCanvas = await run('the suite', 'env=DEMOS_CONTRACT_INPUT_DIR=/runner', holdKey);
  const withoutCanvas = await run('no canvas',
    'nocanvas&env=DEMOS_CONTRACT_NO_DISPLAY=1&arg=--gtest_filter=BackendContractWithoutDisplay.*');
  passed = withCanvas && withoutCanvas;
} finally {
  await site.close();
}
console.log(passed ? 'backend contract on the web backend: passed' : 'backend contract on the web backend: FAILED');
process.exit(passed ? 0 : 1);
