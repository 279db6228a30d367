// The game's own leaderboard in a phone's browser: a real tiledrift-server (SQLite in a
// temporary folder) serves the site and the API from one origin. The site is the web build
// with config.json naming that server. Needs the web build and the native server
// (build/release/tiledrift-server, or TILEDRIFT_SERVER).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { errors, launch, menuReady, openGame, phoneContext, site, touch, touchGroup,
         until, within } from './phone.mjs';

const repo = new URL('../../', import.meta.url).pathname;
const serverBinary = process.env.TILEDRIFT_SERVER || join(repo, 'build/release/tiledrift-server');

const freePort = () => new Promise((resolve, reject) => {
  const probe = createServer();
  probe.on('error', reject);
  probe.listen(0, '127.0.0.1', () => {
    const { port } = probe.address();
    probe.close(() => resolve(port));
  });
});

const world = {};

before(async () => {
  if (!existsSync(site + 'index.html')) throw new Error(`no web build in ${site}`);
  if (!existsSync(serverBinary))
    throw new Error(`no leaderboard server at ${serverBinary} (tools/test.sh builds it)`);
  world.folder = mkdtempSync(join(tmpdir(), 'td-board-'));
  world.port = await freePort();
  world.url = `http://127.0.0.1:${world.port}`;
  // The site as built, with the server named in the build's settings.
  const copy = join(world.folder, 'site');
  cpSync(site, copy, { recursive: true });
  const data = JSON.parse(readFileSync(join(copy, 'data.json'), 'utf8'));
  const config = JSON.parse(data['/assets/config.json']);
  config['leaderboard.server'] = world.url;
  data['/assets/config.json'] = JSON.stringify(config);
  writeFileSync(join(copy, 'data.json'), JSON.stringify(data));
  for (const packed of ['data.json.br', 'data.json.gz']) rmSync(join(copy, packed), { force: true });
  world.server = spawn(serverBinary, [
    '--listen', `127.0.0.1:${world.port}`, '--site', copy, '--data', join(repo, 'assets'),
    '--state', join(world.folder, 'state'), '--quiet'], { stdio: ['ignore', 'ignore', 'pipe'] });
  world.serverLog = '';
  world.server.stderr.on('data', (d) => { world.serverLog += d; });
  await within(new Promise((resolve) => {
    world.server.stderr.on('data', () => { if (world.serverLog.includes('listening')) resolve(); });
  }), 20000, 'the server to listen', () => `; it said: ${world.serverLog}`);
  world.browser = await launch();
});

after(async () => {
  await world.browser?.close();
  world.server?.kill();
  if (world.folder) rmSync(world.folder, { recursive: true, force: true });
});

const api = async (path) => (await fetch(world.url + '/api/v1' + path)).json();
const logged = (page, part) => page.messages.some((m) => m.text.includes(part));
async function waitLogged(page, part, timeout = 20000) {
  const start = Date.now();
  while (!logged(page, part)) {
    if (Date.now() - start > timeout)
      throw new Error(`waited ${timeout} ms for "${part}"; the console: ${page.messages.map((m) => m.text).join(' | ')}`);
    await page.waitForTimeout(100);
  }
}
const shownTexts = async (page) =>
  (await page.evaluate(() => JSON.parse(UTF8ToString(Module._td_web_layout())))).texts;
const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('tiledrift.texts') || '{}'));

/// Plays the round that has started: collects groups, then lets the time run out and declines
/// the continue; returns the round's score once the menu is back.
async function playRound(page) {
  await until(page, (s) => s.round.clockRunning === true, 'the round to start', 20000);
  // At a person's pace: the server refuses presses faster than anybody taps.
  for (let i = 0; i < 3; ++i) {
    await touchGroup(page, true);
    await page.waitForTimeout(400);
  }
  const offer = await until(page, (s) => s.round.popup.state === 'shown' && s.round.popup.canClick,
                            'the offer', 60000);
  await touch(page, 'DeclineButton');
  await until(page, menuReady, 'the menu', 20000);
  return offer.round.score;
}

test('a round in the browser is ranked; offline, it waits and goes when the network is back', async (t) => {
  const context = await phoneContext(world.browser);
  let page = await openGame(context, world.url + '/?seed=3');
  let player;

  await t.test('at start the page registers a player and keeps it in its storage', async () => {
    await waitLogged(page, 'registered player');
    const texts = await stored(page);
    player = JSON.parse(texts[`leaderboard.player ${world.url}`]);
    assert.match(player.token, /^\d+\./);
    assert.ok(!page.messages.some((m) => m.text.includes(player.token.split('.')[1])), 'the secret is logged');
  });

  let score;
  await t.test('a round played on the ticket is sent and the table shows its score', async () => {
    await until(page, menuReady, 'the menu');
    await touch(page, 'PlayButton');
    score = await playRound(page);
    assert.ok(score > 0);
    await waitLogged(page, 'is ranked');
    const table = await api('/tables/alltime');
    assert.deepEqual(table.entries.map((e) => [e.rank, e.name, e.score]), [[1, player.name, score]]);
    await touch(page, 'LeaderboardButton');
    await page.waitForTimeout(1500);
    assert.equal(await page.evaluate(() => document.getElementById('game') !== null), true);
  });

  await t.test('after a reload the same player signs in', async () => {
    page.messages.length = 0;
    await page.reload();
    await page.waitForFunction(() => typeof TD !== 'undefined' && TD.firstPaint() !== null, null,
                               { timeout: 20000 });
    await until(page, menuReady, 'the menu');
    await page.waitForTimeout(1000);
    assert.ok(!logged(page, 'registered player'), 'a new player registered');
    const texts = await stored(page);
    assert.equal(JSON.parse(texts[`leaderboard.player ${world.url}`]).token, player.token);
  });

  await t.test("today's board played offline waits, and is sent when the network is back", async () => {
    await touch(page, 'LeaderboardButton');
    await page.waitForTimeout(800); // the screen slides in
    await touch(page, 'DailyButton');
    await until(page, (s) => s.round.clockRunning === true, "today's round to start", 20000);
    await context.setOffline(true);
    const daily = await playRound(page);
    await waitLogged(page, 'waits to be sent later', 20000);
    const waiting = JSON.parse((await stored(page))[`leaderboard.waiting ${world.url}`]);
    assert.equal(waiting.length, 1);
    assert.equal(waiting[0].score, daily);
    page.messages.length = 0;
    await context.setOffline(false);
    // Opening the leaderboard signs in again, which sends what waits.
    await touch(page, 'LeaderboardButton');
    await waitLogged(page, 'is ranked', 20000);
    const me = await fetch(world.url + '/api/v1/players/me/tables/daily',
                           { headers: { Authorization: `Bearer ${player.token}` } }).then((r) => r.json());
    assert.equal(me.ranked, true);
    assert.equal(me.best, daily);
    assert.equal(JSON.parse((await stored(page))[`leaderboard.waiting ${world.url}`]).length, 0);

    // Opened again, the screen shows the day's board's top 10 behind its tab.
    await touch(page, 'LeaderboardBackButton');
    await page.waitForTimeout(800);
    await touch(page, 'LeaderboardButton');
    await page.waitForTimeout(1200);
    const label = async (name) => (await shownTexts(page)).find((t) => t.name === name)?.text;
    const shows = async (want, what) => {
      const start = Date.now();
      while ((await label('TodayScore1')) !== want && Date.now() - start < 10000)
        await page.waitForTimeout(100);
      assert.equal(await label('TodayScore1'), want, what);
      assert.equal(await label('TodayRow1'), `1. ${player.name}`, what);
    };
    await shows(String(score), "today's top 10, the round of the all-time ticket");
    await touch(page, 'DailyCaption');
    await shows(String(daily), "the day's board's top 10");
    await touch(page, 'TodayCaption');
    await shows(String(score), "today's top 10 again");
  });

  assert.deepEqual(errors(page).filter((m) => !m.text.includes('ERR_INTERNET_DISCONNECTED')), []);
  await context.close();
});
