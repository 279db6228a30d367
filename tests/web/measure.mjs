// Measures the browser build in headless Chromium in a phone's shape; run by hand:
// tools/web.sh --measure [--runs N]  (or, after tools/web.sh --test: node tests/web/measure.mjs)
// Prints the median (with min and max) of N runs (default 5), each in a fresh browser profile:
//   first visit    bytes a first visit transfers, gzip as a web host sends it (each file once;
//                  the offline worker fetches them again to keep them), and of that the wasm
//                  and script
//   first paint    navigation start to the first frame drawn with all its pictures
//   round          script time per game frame while a round is played (touches included)
//   at rest        game frames drawn and script time per second on the menu at rest
//   memory         JavaScript heap and wasm memory after the round
import { serve } from './server.mjs';
import { dump, findGroup, launch, missingFiles, phoneContext, site, touch, until, within } from './phone.mjs';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 5;
const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};
const stats = (page) => page.evaluate(() => ({ ...TD.stats, at: performance.now() }));

async function once(browser, server) {
  server.sent.clear();
  const context = await phoneContext(browser);
  const page = await context.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => TD.firstPaint() !== null, null, { timeout: 20000 });
  const firstPaint = await page.evaluate(() => TD.firstPaint());
  await until(page, (s) => s.round.menuInteractable === true, 'the menu');
  // The rest of the first visit: sounds, the offline worker and what it keeps.
  await within(page.evaluate(() => navigator.serviceWorker.ready.then(() => true)), 20000,
               'the offline worker to be ready', () => missingFiles(server));
  await page.waitForTimeout(1500);
  let bytes = 0, code = 0;
  if (process.env.SHOW_FILES) console.log([...server.sent].map(([p, n]) => `${p} ${n}`).join('\n'));
  for (const [path, sent] of server.sent) {
    bytes += sent;
    if (/\.(wasm|js)$/.test(path) && path !== '/sw.js') code += sent;
  }

  // At rest: the menu, nothing moving.
  await page.waitForTimeout(500);
  const r0 = await stats(page);
  await page.waitForTimeout(3000);
  const r1 = await stats(page);
  const restSeconds = (r1.at - r0.at) / 1000;

  // A round: Play, then a touch on a group whenever the board stands still.
  await touch(page, 'PlayButton');
  await until(page, (s) => s.round.clockRunning === true, 'the round');
  const p0 = await stats(page);
  const end = Date.now() + 8000;
  while (Date.now() < end) {
    const s = await dump(page);
    if (s.board && !s.board.moving) {
      const tile = findGroup(s.board.types, true);
      if (tile) await touch(page, tile);
    }
    await page.waitForTimeout(300);
  }
  const p1 = await stats(page);
  const memory = await page.evaluate(() => ({
    js: performance.memory ? performance.memory.usedJSHeapSize : 0,
    wasm: HEAP8.length,
  }));
  await context.close();
  return {
    bytes, code, firstPaint,
    frameMs: (p1.ms - p0.ms) / Math.max(1, p1.advanced - p0.advanced),
    drawnPerSecond: (p1.drawn - p0.drawn) / ((p1.at - p0.at) / 1000),
    restDrawn: (r1.drawn - r0.drawn) / restSeconds,
    restMsPerSecond: (r1.ms - r0.ms) / restSeconds,
    jsHeap: memory.js, wasmMemory: memory.wasm,
  };
}

const server = await serve(site, { gzip: true });
const browser = await launch();
const results = [];
try {
  for (let i = 0; i < runs; ++i) results.push(await once(browser, server));
} finally {
  await browser.close();
  await server.close();
}
const show = (name, key, unit, scale = 1, digits = 1) => {
  const v = results.map((r) => r[key] * scale);
  const f = (x) => x.toFixed(digits);
  console.log(`${name.padEnd(40)} ${f(median(v)).padStart(8)} ${unit}  (min ${f(Math.min(...v))}, max ${f(Math.max(...v))})`);
};
console.log(`Tiledrift in headless Chromium, 390 x 844 at 3x, median of ${runs}`);
show('first visit, all (gzip)', 'bytes', 'KB', 1 / 1024);
show('  of which wasm and script (gzip)', 'code', 'KB', 1 / 1024);
show('navigation to first painted frame', 'firstPaint', 'ms', 1, 0);
show('script per game frame in a round', 'frameMs', 'ms', 1, 3);
show('frames drawn per second in a round', 'drawnPerSecond', '/s');
show('frames drawn per second at rest', 'restDrawn', '/s');
show('script time at rest', 'restMsPerSecond', 'ms/s', 1, 2);
show('JavaScript heap', 'jsHeap', 'MiB', 1 / 1048576);
show('wasm memory', 'wasmMemory', 'MiB', 1 / 1048576);
