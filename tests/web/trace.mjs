// Where the first load's main-thread time goes, on the slow phone (150 ms round trip,
// 200,000 bytes/s, CPU slowed 4x): records Chromium's performance trace from navigation to
// 4 s after the first frame and prints each task over 50 ms (which is what Lighthouse's
// Total Blocking Time counts) with what took its time. Run by hand, after a web build:
//   node tests/web/trace.mjs [--fast] [--out trace.json] [--site FOLDER]
//   (--fast: no slowdown; --site: another build's site folder, to compare)
import { writeFileSync } from 'node:fs';
import { serve } from './server.mjs';
import { launch, phoneContext, site as builtSite } from './phone.mjs';

const option = (name) => process.argv.includes(name) ? process.argv[process.argv.indexOf(name) + 1] : undefined;
const site = option('--site') || builtSite;
const slow = !process.argv.includes('--fast');
const server = await serve(site, { precompressed: true, gzip: true });
const browser = await launch();
const events = [];
try {
  const context = await phoneContext(browser);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  if (slow) {
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions',
                   { offline: false, latency: 150, downloadThroughput: 200000, uploadThroughput: 200000 });
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  }
  cdp.on('Tracing.dataCollected', (d) => events.push(...d.value));
  const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.start', {
    transferMode: 'ReportEvents',
    traceConfig: { includedCategories: ['devtools.timeline', 'v8', 'v8.execute', 'blink', 'loading',
      'disabled-by-default-devtools.timeline', 'disabled-by-default-v8.compile', 'v8.wasm',
      'blink.user_timing'] },
  });
  await page.goto(server.url + '?no-offline');
  await page.waitForFunction(() => typeof TD !== 'undefined' && TD.firstPaint() !== null, null, { timeout: 60000 });
  const firstPaint = await page.evaluate(() => TD.firstPaint());
  await page.waitForTimeout(4000);
  await cdp.send('Tracing.end');
  await done;
  await context.close();
  console.log(`first frame at ${firstPaint.toFixed(0)} ms${slow ? ' (slow phone)' : ''}`);
} finally {
  await browser.close();
  await server.close();
}
if (option('--out')) writeFileSync(option('--out'), JSON.stringify({ traceEvents: events }));

// The renderer's main thread: the one with the most top-level tasks.
const tasks = events.filter((e) => e.ph === 'X' && (e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask'));
const count = new Map();
for (const t of tasks) count.set(`${t.pid}:${t.tid}`, (count.get(`${t.pid}:${t.tid}`) || 0) + t.dur);
const main = events.find((e) => e.name === 'thread_name' && e.args.name === 'CrRendererMain');
const key = main ? `${main.pid}:${main.tid}` : [...count].sort((a, b) => b[1] - a[1])[0][0];
const nav = events.find((e) => e.name === 'navigationStart' || e.name === 'TracingStartedInBrowser');
const t0 = nav ? nav.ts : Math.min(...events.filter((e) => e.ts).map((e) => e.ts));
const mine = events.filter((e) => `${e.pid}:${e.tid}` === key && e.ph === 'X').sort((a, b) => a.ts - b.ts);
const top = mine.filter((e) => e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask');
// The page's User Timing measures (each step of the start), by where they end.
const marks = events.filter((e) => e.cat === 'blink.user_timing' && e.name.startsWith('tiledrift ') &&
  (e.ph === 'e' || e.ph === 'E' || e.ph === 'X'))
  .map((e) => ({ name: e.name, ts: e.ph === 'X' ? e.ts + e.dur : e.ts }));
let blocking = 0;
for (const task of top) {
  if (task.dur < 50000) continue;
  blocking += task.dur - 50000;
  const inside = new Map();
  for (const e of mine) {
    if (e.ts < task.ts || e.ts + e.dur > task.ts + task.dur || e === task) continue;
    const name = e.name + (e.args?.data?.functionName ? ` ${e.args.data.functionName}` : '') +
      (e.args?.data?.url ? ` ${e.args.data.url.replace(/^.*\//, '')}` : '');
    inside.set(name, (inside.get(name) || 0) + e.dur);
  }
  const parts = [...inside].sort((a, b) => b[1] - a[1]).slice(0, 8)
    .map(([n, d]) => `${n} ${(d / 1000).toFixed(0)}`).join('; ');
  // The game's start steps name themselves (td_after's measures); frames and the rest by kind.
  const steps = [...new Set(marks.filter((m) => m.ts >= task.ts && m.ts <= task.ts + task.dur)
    .map((m) => m.name.replace(/^tiledrift /, '')))];
  const what = steps.length ? steps.join(', ')
    : inside.has('FireAnimationFrame') ? 'animation frame'
      : inside.has('wasm.CompileLazy') ? 'the game\'s code' : 'the browser';
  console.log(`task at ${((task.ts - t0) / 1000).toFixed(0)} ms: ${(task.dur / 1000).toFixed(0)} ms, ${what}  [${parts}]`);
}
console.log(`blocking time (sum of each task's time past 50 ms): ${(blocking / 1000).toFixed(0)} ms`);
