// A phone for the browser tests and measurements: Debian's Chromium, headless, driven by
// playwright-core, in a phone's shape (390 x 844 CSS pixels, touch, mobile, pixel ratio 3).
import { chromium } from 'playwright-core';
import { after, before } from 'node:test';
import { existsSync } from 'node:fs';
import { serve } from './server.mjs';

export const site = new URL('../../build/web/site/', import.meta.url).pathname;

export async function launch() {
  const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
  if (!existsSync(executablePath)) throw new Error(`no Chromium at ${executablePath} (tools/deps.sh web installs it)`);
  // Root (as in CI) needs no sandbox; there is no display, hence headless.
  return chromium.launch({ executablePath, headless: true, args: ['--no-sandbox', '--mute-audio'] });
}

// For a test file: the build served and one browser, started before its tests and closed
// after them; read them from the returned object once the tests run.
export function servedGame() {
  const game = {};
  before(async () => {
    if (!existsSync(site + 'index.html')) throw new Error(`no web build in ${site}`);
    game.server = await serve(site);
    game.browser = await launch();
  });
  after(async () => {
    await game.browser?.close();
    await game.server?.close();
  });
  return game;
}

export function phoneContext(browser, options = {}) {
  return browser.newContext({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
    ...options,
  });
}

/// A page of the game that records what it writes to the console, every page error and every
/// answer that is an error (the console's own line for one names no address).
export async function openGame(context, url) {
  const page = await context.newPage();
  page.messages = [];
  page.on('console', (m) => page.messages.push({ type: m.type(), text: m.text() }));
  page.on('pageerror', (e) => page.messages.push({ type: 'pageerror', text: e.stack || e.message }));
  page.on('response', (r) => {
    if (r.status() >= 400) page.messages.push({ type: 'error', text: `${r.status()} for ${r.url()}` });
  });
  await page.goto(url);
  await page.waitForFunction(() => typeof TD !== 'undefined' && TD.firstPaint() !== null,
                             null, { timeout: 20000 });
  return page;
}

export const errors = (page) => page.messages.filter((m) => m.type === 'error' || m.type === 'pageerror');

/// The game's state, as the headless runner dumps it.
export const dump = (page) => page.evaluate(() => JSON.parse(UTF8ToString(Module._td_web_dump())));
export const round = async (page) => (await dump(page)).round;
export const board = async (page) => (await dump(page)).board;

/// Page (CSS) point of a control by name (one that shows), or of a board point [x, y].
export async function locate(page, what) {
  const point = await page.evaluate((what) => {
    let at;
    if (Array.isArray(what)) {
      at = Module._td_web_locate_tile(what[0], what[1]);
    } else {
      const size = lengthBytesUTF8(what) + 1;
      const name = _malloc(size);
      stringToUTF8(what, name, size);
      at = Module._td_web_locate(name);
      _free(name);
    }
    if (!at) return null;
    const canvas = document.getElementById('game');
    const box = canvas.getBoundingClientRect();
    return { x: box.left + HEAPF32[at >> 2] * box.width / canvas.width,
             y: box.top + HEAPF32[(at >> 2) + 1] * box.height / canvas.height };
  }, what);
  if (!point) throw new Error(`nothing to touch at ${JSON.stringify(what)}`);
  return point;
}

/// Whether the named control shows.
export async function shows(page, name) {
  return locate(page, name).then(() => true, () => false);
}

/// A finger on the centre of a control or a tile.
export async function touch(page, what) {
  const { x, y } = await locate(page, what);
  await page.touchscreen.tap(x, y);
}

/// The promise's value, or an error naming what did not come within the time (and why, when
/// whyNot tells).
export async function within(promise, timeout, what, whyNot = () => '') {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`waited ${timeout} ms for ${what}${whyNot()}`)), timeout);
  });
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}

/// What the server was asked for and does not have, for a message.
export const missingFiles = (server) =>
  server.missing.length ? `; the site lacks ${server.missing.join(', ')}` : '';

/// Waits until the dump satisfies the condition; returns the dump.
export async function until(page, condition, what, timeout = 20000) {
  const start = Date.now();
  for (;;) {
    const state = await dump(page);
    if (condition(state)) return state;
    if (Date.now() - start > timeout) throw new Error(`waited ${timeout} ms for ${what}; state: ${JSON.stringify(state.round)}`);
    await page.waitForTimeout(50);
  }
}

/// A tile of a same-coloured group that no power-up touches: of three or more tiles
/// (collectable) or fewer, on a board that stands still; null when there is none now.
export function findGroup(types, collectable) {
  const height = types.length, width = types[0].length;
  const seen = new Set();
  for (let y0 = 0; y0 < height; ++y0)
    for (let x0 = 0; x0 < width; ++x0) {
      if (seen.has(`${x0},${y0}`) || types[y0][x0] === 'POWERUP') continue;
      const group = [[x0, y0]];
      seen.add(`${x0},${y0}`);
      let touchesPowerUp = false;
      for (let i = 0; i < group.length; ++i) {
        const [x, y] = group[i];
        for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
          const nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          if (types[ny][nx] === 'POWERUP') touchesPowerUp = true;
          if (types[ny][nx] !== types[y0][x0] || seen.has(`${nx},${ny}`)) continue;
          seen.add(`${nx},${ny}`);
          group.push([nx, ny]);
        }
      }
      if (!touchesPowerUp && (group.length >= 3) === collectable) return [x0, y0];
    }
  return null;
}

/// Hides the page (or shows it again) as a phone does when the player puts it away.
export function setHidden(page, hidden) {
  return page.evaluate((hidden) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => hidden ? 'hidden' : 'visible' });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

/// The menu takes presses.
export const menuReady = (s) => s.round.menuInteractable === true;

/// The board once it stands still in a round.
export async function standingBoard(page) {
  return (await until(page, (s) => s.board && s.board.moving === false && s.board.started, 'a board at rest')).board;
}

/// Touches a tile of a group of that kind, waiting for the board's next change when it has none.
export async function touchGroup(page, collectable) {
  for (let attempt = 0; attempt < 20; ++attempt) {
    const { types } = await standingBoard(page);
    const tile = findGroup(types, collectable);
    if (tile) {
      await touch(page, tile);
      return tile;
    }
    await page.waitForTimeout(500);
  }
  throw new Error(`no ${collectable ? 'collectable' : 'small'} group came up`);
}

/// Runs the round's time out quickly: every lone tile touched costs 3 seconds.
export async function loseTheTime(page) {
  for (let i = 0; i < 30; ++i) {
    const s = await dump(page);
    if (!s.round.clockRunning) return;
    const { types } = await standingBoard(page);
    const tile = findGroup(types, false);
    if (tile) await touch(page, tile);
    await page.waitForTimeout(150);
  }
}
