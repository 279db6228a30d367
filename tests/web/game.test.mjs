// The game in a phone's browser: Debian's Chromium, headless, in a phone's shape, driven like a
// player's thumb. Needs the web build (tools/web.sh --build-only, or tools/test.sh).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { serve } from './server.mjs';
import { board, dump, errors, findGroup, launch, locate, openGame, phoneContext, round, setHidden,
         site, touch, until } from './phone.mjs';

let server, browser;
before(async () => {
  assert.ok(existsSync(site + 'index.html'), `no web build in ${site}`);
  server = await serve(site);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const menuReady = (s) => s.round.menuInteractable === true;

async function standingBoard(page) {
  return (await until(page, (s) => s.board && s.board.moving === false && s.board.started, 'a board at rest')).board;
}

/// Touches a tile of a group of that kind, waiting for the board's next change when it has none.
async function touchGroup(page, collectable) {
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

test('a round on a phone: the board shows, touches play it, the best score stays', async (t) => {
  const context = await phoneContext(browser);
  const page = await openGame(context, server.url + '?seed=7');

  await t.test('the canvas shows the game, not a blank page', async () => {
    await until(page, menuReady, 'the menu');
    const look = await page.evaluate(() => {
      const canvas = document.getElementById('game');
      const c = canvas.getContext('2d');
      const colours = new Set();
      for (let y = 0; y < canvas.height; y += 37)
        for (let x = 0; x < canvas.width; x += 37) {
          const [r, g, b] = c.getImageData(x, y, 1, 1).data;
          colours.add((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        }
      return { width: canvas.width, height: canvas.height, colours: colours.size };
    });
    // The backing store is the phone's pixels, not its CSS pixels.
    assert.deepEqual([look.width, look.height], [390 * 3, 844 * 3]);
    assert.ok(look.colours > 40, `only ${look.colours} colours on the canvas`);
  });

  let points = 0;
  await t.test('touching Play starts a round on the board', async () => {
    await touch(page, 'PlayButton');
    const s = await until(page, (s) => s.round.clockRunning === true, 'the round to start');
    assert.equal(s.round.menuInteractable, false);
    assert.equal(s.round.score, 0);
    // The first touch let the sound start; the music plays on its bus.
    const sound = await page.evaluate(() => ({
      unlocked: TD.audio.unlocked, state: TD.audio.context.state,
      music: TD.audio.voices.filter((v) => v.loop && v.source).length,
    }));
    assert.deepEqual(sound, { unlocked: true, state: 'running', music: 1 });
  });

  await t.test('touching a group of three or more scores', async () => {
    await touchGroup(page, true);
    // The label counts up to the score.
    const s = await until(page, (s) => s.round.score > 0 && s.round.scoreLabel === String(s.round.score), 'points');
    points = s.round.score;
    assert.ok(points >= 3, `${points} points`);
    assert.equal(s.round.scoreLabel, String(points));
  });

  await t.test('touching a lone tile costs time', async () => {
    const before = (await round(page)).remainingTime;
    await touchGroup(page, false);
    const s = await until(page, (s) => s.round.remainingTime < before - 2.5, 'the time penalty', 5000);
    assert.equal(s.round.score, points);
  });

  await t.test('a hidden page stops the clock, and the round goes on when it is back', async () => {
    await setHidden(page, true);
    const hidden = (await round(page)).remainingTime;
    await page.waitForTimeout(1500);
    assert.equal((await round(page)).remainingTime, hidden);
    await setHidden(page, false);
    await until(page, (s) => s.round.remainingTime < hidden, 'the clock to run again', 3000);
  });

  await t.test('when the time is up, declining the offer brings the menu, its count and the star', async () => {
    await until(page, (s) => s.round.popup.state === 'shown' && s.round.popup.canClick, 'the offer', 40000);
    await touch(page, 'DeclineButton');
    const s = await until(page, (s) => menuReady(s) && s.round.star === true, 'the menu with the star', 10000);
    assert.equal(s.round.lastScoreLabel, String(points));
    assert.equal(s.round.bestLabel, String(points));
  });

  await t.test('after a reload the best score is still there', async () => {
    await page.reload();
    await page.waitForFunction(() => TD.firstPaint() !== null);
    const s = await until(page, menuReady, 'the menu');
    assert.equal(s.round.bestLabel, String(points));
    const stored = await page.evaluate(() => localStorage.getItem('tiledrift.preferences'));
    assert.equal(JSON.parse(stored).HighScore, points);
  });

  await t.test('nothing went wrong on the console', () => {
    assert.deepEqual(errors(page), []);
  });
  await context.close();
});

/// Runs the round's time out quickly: every lone tile touched costs 3 seconds.
async function loseTheTime(page) {
  for (let i = 0; i < 30; ++i) {
    const s = await dump(page);
    if (!s.round.clockRunning) return;
    const { types } = await standingBoard(page);
    const tile = findGroup(types, false);
    if (tile) await touch(page, tile);
    await page.waitForTimeout(150);
  }
}

test('with ?test-ads the continue plays the stand-in advert and the round goes on', async () => {
  const context = await phoneContext(browser);
  const page = await openGame(context, server.url + '?seed=3&test-ads');
  await until(page, menuReady, 'the menu');
  await touch(page, 'PlayButton');
  await until(page, (s) => s.round.clockRunning === true, 'the round to start');
  await loseTheTime(page);
  await until(page, (s) => s.round.popup.state === 'shown' && s.round.popup.canClick, 'the offer', 40000);
  await touch(page, 'WatchButton');
  await page.waitForSelector('#notice:not([hidden])', { timeout: 5000 });
  assert.match(await page.textContent('#notice'), /Test advert/);
  await page.waitForSelector('#notice', { state: 'hidden', timeout: 10000 });
  const s = await until(page, (s) => s.round.clockRunning === true, 'the round to go on', 5000);
  assert.ok(s.round.remainingTime > 5, `${s.round.remainingTime} s left`);
  assert.equal(s.round.canWatch, false);
  assert.deepEqual(errors(page), []);
  await context.close();
});

test('links open in a new tab that has no handle on the game', async () => {
  const context = await phoneContext(browser);
  await context.addInitScript(() => {
    window.opened = [];
    window.open = (...args) => { window.opened.push(args); return null; };
  });
  const page = await openGame(context, server.url);
  await until(page, menuReady, 'the menu');
  await touch(page, 'SocialButton');
  await page.waitForFunction(() => window.opened.length > 0, null, { timeout: 5000 });
  const [[url, target, features]] = await page.evaluate(() => window.opened);
  assert.match(url, /^https:\/\//);
  assert.equal(target, '_blank');
  assert.match(features, /noopener/);
  await context.close();
});

test('stored preferences it cannot read are kept aside, and a refusing store does not stop the game', async (t) => {
  const context = await phoneContext(browser);
  const page = await openGame(context, server.url);
  await t.test('an unreadable value', async () => {
    await page.evaluate(() => localStorage.setItem('tiledrift.preferences', '{"HighScore": "lots"'));
    await page.reload();
    await page.waitForFunction(() => TD.firstPaint() !== null);
    const s = await until(page, menuReady, 'the menu');
    assert.equal(s.round.bestLabel, '0');
    const kept = await page.evaluate(() => Object.keys(localStorage)
      .filter((k) => k.startsWith('tiledrift.preferences.unreadable-')).map((k) => localStorage.getItem(k)));
    assert.deepEqual(kept, ['{"HighScore": "lots"']);
    assert.ok(errors(page).some((m) => /unusable \(not JSON\); kept them as/.test(m.text)),
              JSON.stringify(page.messages));
  });
  await t.test('a store that refuses every write', async () => {
    await page.evaluate(() => localStorage.clear());
    await context.addInitScript(() => {
      Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
    });
    page.messages.length = 0;
    await page.reload();
    await page.waitForFunction(() => TD.firstPaint() !== null);
    await until(page, menuReady, 'the menu');
    await touch(page, 'MusicButton');
    await page.waitForTimeout(200); // a frame takes one press
    await touch(page, 'PlayButton');
    await until(page, (s) => s.round.clockRunning === true, 'the round to start');
    const logged = errors(page).map((m) => m.text);
    assert.equal(logged.length, 1, JSON.stringify(logged));
    assert.match(logged[0], /Cannot save the preferences/);
  });
  await context.close();
});

test('after the first visit the game starts with no network', async () => {
  const context = await phoneContext(browser);
  const page = await openGame(context, server.url);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 10000 })
    .catch(async () => { await page.reload(); });
  await until(page, menuReady, 'the menu');
  await context.setOffline(true);
  page.messages.length = 0;
  page.on('requestfailed', (r) => page.messages.push({ type: 'error', text: 'request failed: ' + r.url() }));
  await page.reload();
  await page.waitForFunction(() => TD.firstPaint() !== null, null, { timeout: 10000 });
  await until(page, menuReady, 'the menu, offline');
  assert.deepEqual(errors(page), []);
  await context.close();
});

test('an error the game cannot go on from says so, offers a reload and logs the cause', async () => {
  const context = await phoneContext(browser);
  const page = await openGame(context, server.url);
  assert.equal(await page.isVisible('#crash'), false);
  await page.evaluate(() => setTimeout(() => { throw new Error('a fault for the test'); }));
  await page.waitForSelector('#crash:not([hidden])', { timeout: 5000 });
  assert.match(await page.textContent('#crash'), /Reload/);
  assert.ok(errors(page).some((m) => /Tiledrift stopped: Error: a fault for the test/.test(m.text)),
            JSON.stringify(page.messages));
  await context.close();
});
