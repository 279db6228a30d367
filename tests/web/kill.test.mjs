// A new best score survives the browser being killed right after it: its whole process group
// gets SIGKILL as soon as the best is on its way to the disk, and the next start shows it.
// TILEDRIFT_KILLS sets how many rounds are killed so (default 5). Needs the web build.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { dump, findGroup, locate, menuReady, openGame, site, until } from './phone.mjs';
import { serve } from './server.mjs';

const kills = Number(process.env.TILEDRIFT_KILLS || 5);
let server, profile;

before(async () => {
  if (!existsSync(site + 'index.html')) throw new Error(`no web build in ${site}`);
  server = await serve(site);
  profile = mkdtempSync(join(tmpdir(), 'tiledrift-kill-'));
});
after(async () => {
  await server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

/// Chromium on the profile, in a process group of its own, so that a kill takes all of it.
async function startBrowser() {
  const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
  const child = spawn(executablePath, [
    '--headless', '--no-sandbox', '--mute-audio', '--no-first-run', '--remote-debugging-port=0',
    `--user-data-dir=${profile}`, 'about:blank',
  ], { detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
  const endpoint = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`Chromium did not start: ${text}`)), 20000);
    child.stderr.on('data', (chunk) => {
      text += chunk;
      const found = /DevTools listening on (ws:\/\/\S+)/.exec(text);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    child.on('exit', (code) => reject(new Error(`Chromium exited (${code}): ${text}`)));
  });
  const browser = await chromium.connectOverCDP(endpoint);
  const gone = new Promise((resolve) => child.on('exit', resolve));
  return { child, browser, gone, context: browser.contexts()[0] };
}

async function click(page, what) {
  const { x, y } = await locate(page, what);
  await page.mouse.click(x, y);
}

async function clickGroup(page, collectable) {
  for (let attempt = 0; attempt < 20; ++attempt) {
    const s = await until(page, (s) => s.board && s.board.moving === false && s.board.started, 'a board at rest');
    const tile = findGroup(s.board.types, collectable);
    if (tile) return click(page, tile);
    await page.waitForTimeout(500);
  }
  throw new Error(`no ${collectable ? 'collectable' : 'small'} group came up`);
}

test('a new best score is kept when the browser is killed right after it', async () => {
  let best = 0;
  for (let round = 1; round <= kills; ++round) {
    const { child, browser, gone, context } = await startBrowser();
    const page = await openGame(context, server.url + `?seed=${round}`);
    let s = await until(page, menuReady, 'the menu');
    assert.equal(s.round.bestLabel, String(best), `round ${round}: the best before it`);

    await click(page, 'PlayButton');
    await until(page, (s) => s.round.clockRunning === true, 'the round to start');
    // Points enough to beat the best, then the time lost on lone tiles.
    while ((await dump(page)).round.score <= best) {
      await clickGroup(page, true);
      await page.waitForTimeout(400);
    }
    for (let i = 0; i < 30 && (await dump(page)).round.clockRunning; ++i) {
      await clickGroup(page, false);
      await page.waitForTimeout(150);
    }
    s = await until(page, (s) => s.round.popup.state === 'shown' && s.round.popup.canClick, 'the offer', 40000);
    const points = s.round.score;
    const commits = await page.evaluate(() => TD.durable.commits);
    await click(page, 'DeclineButton');
    const declined = Date.now();
    // The round ends 0.75 s after the decline; its best is on the disk within 1 s of that.
    await page.waitForFunction((n) => TD.durable.commits > n, commits, { timeout: 5000, polling: 5 });
    const committed = Date.now() - declined;
    process.kill(-child.pid, 'SIGKILL');
    await gone;
    await browser.close().catch(() => {});
    assert.ok(committed < 1750, `round ${round}: the best reached the disk ${committed} ms after the decline`);

    const next = await startBrowser();
    const again = await openGame(next.context, server.url);
    s = await until(again, menuReady, 'the menu after the kill');
    assert.equal(s.round.bestLabel, String(points), `round ${round}: the best after the kill`);
    best = points;
    await next.browser.close();
    process.kill(-next.child.pid, 'SIGKILL');
    await next.gone;
  }
});
