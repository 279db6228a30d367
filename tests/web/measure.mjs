// Measures the browser build in headless Chromium in a phone's shape; run by hand:
// tools/web.sh --measure [--runs N]  (or, after tools/web.sh --test: node tests/web/measure.mjs
// [--runs N] [--site FOLDER] [--visit-only]; NO_LIGHTHOUSE=1 leaves Lighthouse out)
// The site is served as a static host set up for the build's .br and .gz copies serves it.
// Prints the median (with min and max) of N runs (default 5), each in a fresh browser profile,
// beside the floor of the same browser: a blank page that paints one full-screen canvas, and
// one that repaints it at the game's 30 frames a second.
//   first visit    the page, everything its offline worker keeps and whatever else it
//                  fetched before it was idle, each file once at the size a static host sends
//                  it, Brotli (and gzip, had the host only gzip), by part (tests/web/
//                  visit_bytes.mjs); the same bytes in every run of one build. --visit-only
//                  measures only this, in one run.
//   first frame    navigation start to the first frame drawn with all its pictures, as is
//                  and on a slow phone (150 ms round trip, 200,000 bytes/s, CPU slowed 4x)
//   round          main-thread work per game frame while a round runs (a stretch with no
//                  calls from this script), and the game's own script time per frame while
//                  it is played with touches
//   at rest        the browser's CPU (all its processes) on the menu at rest, before any
//                  touch and with the music turned off; game frames drawn then
//   memory         JavaScript heap and wasm memory after the round
//   Lighthouse     12.2.3, mobile defaults: performance, accessibility, best practices, TBT
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os, { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serve } from './server.mjs';
import { countVisit, parts } from './visit_bytes.mjs';
import { dump, findGroup, launch, missingFiles, phoneContext, site as builtSite, touch, until, within } from './phone.mjs';

const option = (name) => process.argv.includes(name) ? process.argv[process.argv.indexOf(name) + 1] : undefined;
const visitOnly = process.argv.includes('--visit-only');
const runs = visitOnly ? 1 : Number(option('--runs')) || 5;
// Another build's site folder, to compare (an older build has no .br or .gz copies: it is
// then served gzip, compressed on the fly).
const site = option('--site') || builtSite;
const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};
const stats = (page) => page.evaluate(() => ({ ...TD.stats, at: performance.now() }));

// CPU time (ms) of every process this script started (the browser's, all of them).
const ticks = 100; // USER_HZ on Linux
function browserCpuMs() {
  const parent = new Map(), cpu = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(name), Number(fields[1]));
      cpu.set(Number(name), (Number(fields[11]) + Number(fields[12])) * 1000 / ticks);
    } catch { /* gone meanwhile */ }
  }
  let total = 0;
  for (const [pid, ms] of cpu) {
    for (let p = parent.get(pid); p; p = parent.get(p))
      if (p === process.pid) { total += ms; break; }
  }
  return total;
}
async function cpuPercent(page, seconds) {
  const a = browserCpuMs(), t0 = Date.now();
  await page.waitForTimeout(seconds * 1000);
  return (browserCpuMs() - a) / (Date.now() - t0) * 100;
}
// Main-thread task time so far, in ms.
async function taskMs(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value * 1000;
}
async function slowPhone(cdp) {
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions',
                 { offline: false, latency: 150, downloadThroughput: 200000, uploadThroughput: 200000 });
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
}

// The floor: a page with nothing but a full-screen canvas at the phone's pixels.
const blankFolder = mkdtempSync(join(tmpdir(), 'tiledrift-blank-'));
writeFileSync(join(blankFolder, 'index.html'), `<!doctype html>
<html><head><meta name="viewport" content="width=device-width, initial-scale=1">
<style>html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }</style></head>
<body><canvas id="c" style="display: block"></canvas><script>
var c = document.getElementById('c'), x = c.getContext('2d', { alpha: false });
var r = window.devicePixelRatio || 1, n = 0;
c.width = Math.round(innerWidth * r); c.height = Math.round(innerHeight * r);
c.style.width = innerWidth + 'px'; c.style.height = innerHeight + 'px';
window.firstPaint = null; window.drawn = 0;
var repaint = /repaint/.test(location.search);
function frame() {
  if (n++ % 2 === 0 || window.firstPaint === null) {
    x.fillStyle = '#1a1a26'; x.fillRect(0, 0, c.width, c.height);
    x.fillStyle = '#3484e2'; x.fillRect(0, 0, c.width, c.height * 0.09);
    x.fillRect((n * 7) % c.width, c.height / 2, 160, 160);
    window.drawn++;
    if (window.firstPaint === null) window.firstPaint = performance.now();
  }
  if (repaint) requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
</script></body></html>
`);

async function firstFrameOf(browser, url, slow, game) {
  const context = await phoneContext(browser);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  if (slow) await slowPhone(cdp);
  await page.goto(url);
  const ready = game ? () => typeof TD !== 'undefined' && TD.firstPaint() !== null : () => window.firstPaint !== null;
  await page.waitForFunction(ready, null, { timeout: 60000 });
  const at = await page.evaluate(game ? () => TD.firstPaint() : () => window.firstPaint);
  await context.close();
  return at;
}

async function blankOnce(browser, blank) {
  const result = {
    firstPaint: await firstFrameOf(browser, blank.url, false, false),
    firstPaintSlow: await firstFrameOf(browser, blank.url, true, false),
  };
  const context = await phoneContext(browser);
  const page = await context.newPage();
  await page.goto(blank.url);
  await page.waitForTimeout(1500);
  result.restCpu = await cpuPercent(page, 8);
  await page.goto(blank.url + '?repaint');
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.waitForTimeout(1000);
  const m0 = await taskMs(cdp), d0 = await page.evaluate(() => window.drawn);
  await page.waitForTimeout(8000);
  const m1 = await taskMs(cdp), d1 = await page.evaluate(() => window.drawn);
  result.frameTaskMs = (m1 - m0) / Math.max(1, d1 - d0);
  await context.close();
  return result;
}

async function once(browser, server) {
  const result = visitOnly ? {} : {
    firstPaintSlow: await firstFrameOf(browser, server.url + '?no-offline', true, true),
  };
  server.sent.clear();
  const context = await phoneContext(browser);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(server.url);
  await page.waitForFunction(() => typeof TD !== 'undefined' && TD.firstPaint() !== null, null, { timeout: 20000 });
  result.firstPaint = await page.evaluate(() => TD.firstPaint());
  await until(page, (s) => s.round.menuInteractable === true, 'the menu');
  // The rest of the first visit: sounds, the offline worker and what it keeps.
  await within(page.evaluate(() => navigator.serviceWorker.ready.then(() => true)), 20000,
               'the offline worker to be ready', () => missingFiles(server));
  // Idle: the worker has kept its files, and nothing was asked for in the last second.
  const idleBy = Date.now() + 20000;
  while (Date.now() - server.lastRequest() < 1000 && Date.now() < idleBy) await page.waitForTimeout(100);
  if (process.env.SHOW_FILES) console.log([...server.sent].map(([p, n]) => `${p} ${n}`).join('\n'));
  const { audio, language } = await page.evaluate(() => ({ audio: TD.audio.format(), language: TD.language.code }));
  const visit = countVisit(site, server.sent.keys(), audio, language);
  Object.assign(result, { bytes: visit.brotli, gzip: visit.gzip, code: visit.parts.wasm.brotli + visit.parts.script.brotli,
                          visit });
  if (visitOnly) {
    await context.close();
    return result;
  }

  // At rest: the menu, nothing moving, no touch yet (no sound set up).
  await page.waitForTimeout(500);
  let r0 = await stats(page);
  result.restCpu = await cpuPercent(page, 8);
  let r1 = await stats(page);
  result.restDrawn = (r1.drawn - r0.drawn) / ((r1.at - r0.at) / 1000);
  result.restMsPerSecond = (r1.ms - r0.ms) / ((r1.at - r0.at) / 1000);
  // The music turned off with a touch: the sound is set up, and rests once nothing plays.
  await touch(page, 'MusicButton');
  await page.waitForTimeout(3000);
  result.restCpuMuted = await cpuPercent(page, 8);
  result.audioState = await page.evaluate(() => TD.audio.context && TD.audio.context.state);
  await touch(page, 'MusicButton');
  await page.waitForTimeout(300);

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
  const frames = Math.max(1, p1.advanced - p0.advanced);
  // The main thread's work per frame in a stretch of the round with no calls from this script
  // (each costs the page's main thread too): the tiles of the last touch still moving, the
  // clock and its bar.
  const q0 = await stats(page), m0 = await taskMs(cdp);
  await page.waitForTimeout(5000);
  const q1 = await stats(page), m1 = await taskMs(cdp);
  const memory = await page.evaluate(() => ({
    js: performance.memory ? performance.memory.usedJSHeapSize : 0,
    wasm: HEAP8.length,
  }));
  await context.close();
  return Object.assign(result, {
    frameMs: (p1.ms - p0.ms) / frames,
    frameTaskMs: (m1 - m0) / Math.max(1, q1.advanced - q0.advanced),
    drawnPerSecond: (p1.drawn - p0.drawn) / ((p1.at - p0.at) / 1000),
    jsHeap: memory.js, wasmMemory: memory.wasm,
  });
}

// Lighthouse's mobile run (its defaults: a simulated slow phone) on Debian's Chromium.
function lighthouse(url) {
  const bin = new URL('node_modules/.bin/lighthouse', import.meta.url).pathname;
  if (!existsSync(bin)) return Promise.resolve(null);
  return new Promise((resolve, reject) => {
    const run = spawn(bin, [url, '--output=json', '--output-path=stdout', '--quiet',
      '--only-categories=performance,accessibility,best-practices',
      '--chrome-flags=--headless=new --no-sandbox --mute-audio'], {
      env: { ...process.env, CHROME_PATH: process.env.CHROMIUM || '/usr/bin/chromium' },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let out = '';
    run.stdout.on('data', (d) => { out += d; });
    run.on('error', reject);
    run.on('close', (code) => {
      if (code !== 0) return reject(new Error(`lighthouse exited with ${code}`));
      const report = JSON.parse(out);
      const audit = (id) => report.audits[id].numericValue;
      resolve({
        performance: report.categories.performance.score * 100,
        accessibility: report.categories.accessibility.score * 100,
        bestPractices: report.categories['best-practices'].score * 100,
        tbt: audit('total-blocking-time'), tti: audit('interactive'),
        mainThread: audit('mainthread-work-breakdown'),
        failed: Object.values(report.audits)
          .filter((a) => a.score !== null && a.score < 1 && a.scoreDisplayMode === 'binary').map((a) => a.id),
      });
    });
  });
}

console.log(`load average at the start ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
const server = await serve(site, { precompressed: true, gzip: true });
const blank = await serve(blankFolder);
const browser = await launch();
const results = [], floors = [], audits = [];
try {
  for (let i = 0; i < runs; ++i) {
    if (!visitOnly) floors.push(await blankOnce(browser, blank));
    results.push(await once(browser, server));
  }
} finally {
  await browser.close();
}
try {
  if (!process.env.NO_LIGHTHOUSE && !visitOnly)
    for (let i = 0; i < runs; ++i) {
      const audit = await lighthouse(server.url + '?no-offline');
      if (!audit) {
        console.log('(no Lighthouse: tools/web.sh --measure installs it)');
        break;
      }
      audits.push(audit);
    }
} finally {
  await server.close();
  await blank.close();
  rmSync(blankFolder, { recursive: true, force: true });
}

const row = (name, values, unit, digits) => {
  const f = (x) => x.toFixed(digits);
  return `${f(median(values)).padStart(8)} ${unit.padEnd(5)} (min ${f(Math.min(...values))}, max ${f(Math.max(...values))})`;
};
// An aim: its text, and whether the median meets it (given the median and the blank page's).
const show = (name, list, key, unit, scale = 1, digits = 1, floorKey = null, aim = null) => {
  let line = `${name.padEnd(44)} ${row(name, list.map((r) => r[key] * scale), unit, digits)}`;
  if (floorKey) line += `   blank page: ${row(name, floors.map((r) => r[floorKey] * scale), unit, digits)}`;
  if (aim) {
    const met = aim.met(median(list.map((r) => r[key] * scale)),
                        floorKey ? median(floors.map((r) => r[floorKey] * scale)) : null);
    line += `   aim ${aim.text}: ${met ? 'met' : 'missed'}`;
  }
  console.log(line);
};
const atMost = (limit, text) => ({ text: text || `<= ${limit}`, met: (v) => v <= limit });
const atLeast = (limit) => ({ text: `>= ${limit}`, met: (v) => v >= limit });
const load = () => os.loadavg().map((l) => l.toFixed(1)).join(' ');
console.log(`Tiledrift in headless Chromium, 390 x 844 at 3x, median of ${runs}; load average at the end ${load()}`);
show('first visit, all (Brotli)', results, 'bytes', 'KB', 1 / 1024, 1, null, atMost(500, '<= 500 KB'));
show('  the same, gzip', results, 'gzip', 'KB', 1 / 1024);
show('  of which wasm and script (Brotli)', results, 'code', 'KB', 1 / 1024, 1, null, atMost(150, '<= 150 KB'));
{
  const v = results[0].visit, same = results.every((r) => r.bytes === v.brotli && r.gzip === v.gzip);
  console.log(`${'  by part, Brotli / gzip (KB)'.padEnd(44)} ` + parts.filter((p) => v.parts[p].gzip)
    .map((p) => `${p} ${(v.parts[p].brotli / 1024).toFixed(1)} / ${(v.parts[p].gzip / 1024).toFixed(1)}`).join(', '));
  console.log(`${'  files'.padEnd(44)} ${v.files}, of which beyond the offline worker's list: ` +
              `${v.beyond.join(' ') || 'none'}; ${v.brotli} / ${v.gzip} bytes` +
              (same ? ` in ${results.length === 1 ? 'the run' : 'every run'}` : `; other runs: ${results.map((r) => r.bytes).join(', ')}`));
}
if (visitOnly) process.exit(0);
show('navigation to first painted frame', results, 'firstPaint', 'ms', 1, 0, 'firstPaint',
     { text: '<= 3x the blank page', met: (v, blank) => v <= 3 * blank });
show('  slow network, CPU slowed 4x', results, 'firstPaintSlow', 'ms', 1, 0, 'firstPaintSlow', atMost(1500, '<= 1500 ms'));
show('main-thread work per game frame in a round', results, 'frameTaskMs', 'ms', 1, 2, 'frameTaskMs', atMost(8, '<= 8 ms'));
show('  of which the game\'s script', results, 'frameMs', 'ms', 1, 2);
show('frames drawn per second in a round', results, 'drawnPerSecond', '/s');
const nearBlank = { text: 'within 0.5 % of the blank page', met: (v, blank) => v <= blank + 0.5 };
show('browser CPU at rest, before a touch', results, 'restCpu', '%', 1, 2, 'restCpu', nearBlank);
show('  with the music turned off', results, 'restCpuMuted', '%', 1, 2, 'restCpu', nearBlank);
console.log(`${'  sound then'.padEnd(44)} ${[...new Set(results.map((r) => r.audioState))].join(', ')}`);
show('frames drawn per second at rest', results, 'restDrawn', '/s');
show('script time at rest', results, 'restMsPerSecond', 'ms/s', 1, 2);
show('JavaScript heap', results, 'jsHeap', 'MiB', 1 / 1048576);
show('wasm memory', results, 'wasmMemory', 'MiB', 1 / 1048576);
if (audits.length) {
  console.log(`Lighthouse 12.2.3, mobile defaults, median of ${audits.length}`);
  show('performance', audits, 'performance', '', 1, 0, null, atLeast(95));
  show('accessibility', audits, 'accessibility', '', 1, 0, null, atLeast(95));
  show('best practices', audits, 'bestPractices', '', 1, 0);
  show('Total Blocking Time', audits, 'tbt', 'ms', 1, 0, null, atMost(200, '<= 200 ms'));
  show('Time to Interactive', audits, 'tti', 'ms', 1, 0);
  show('main-thread work', audits, 'mainThread', 'ms', 1, 0);
  console.log(`${'audits failed (any run)'.padEnd(44)} ${[...new Set(audits.flatMap((a) => a.failed))].join(' ') || 'none'}`);
}
