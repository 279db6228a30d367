// The page around the game in a phone's browser: the stand-in advert, links, storage, offline
// play and the crash message. Needs the web build (tools/web.sh --build, or tools/test.sh).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { errors, loseTheTime, menuReady, missingFiles, openGame, phoneContext, round, servedGame, touch, until, within } from './phone.mjs';

const game = servedGame();

test('with ?test-ads the continue plays the stand-in advert and the round goes on', async () => {
  const context = await phoneContext(game.browser);
  const page = await openGame(context, game.server.url + '?seed=3&test-ads');
  await until(page, menuReady, 'the menu');
  await touch(page, 'PlayButton');
  await until(page, (s) => s.round.clockRunning === true, 'the round to start');
  await loseTheTime(page);
  await until(page, (s) => s.round.popup.state === 'shown' && s.round.popup.canClick, 'the offer', 40000);
  await touch(page, 'WatchButton');
  await page.waitForSelector('#notice:not([hidden])', { timeout: 5000 });
  // In the game's words, as the desktop shows them.
  assert.match(await page.textContent('#notice'),
    /Test advert\s*A stand-in for a rewarded video[\s\S]*Your reward in [12] seconds?/);
  await page.waitForSelector('#notice', { state: 'hidden', timeout: 10000 });
  const s = await until(page, (s) => s.round.clockRunning === true, 'the round to go on', 5000);
  assert.ok(s.round.remainingTime > 5, `${s.round.remainingTime} s left`);
  assert.equal(s.round.canWatch, false);
  assert.deepEqual(errors(page), []);
  await context.close();
});

test('links open in a new tab that has no handle on the game', async () => {
  const context = await phoneContext(game.browser);
  await context.addInitScript(() => {
    window.opened = [];
    window.open = (...args) => { window.opened.push(args); return null; };
  });
  const page = await openGame(context, game.server.url);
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
  const context = await phoneContext(game.browser);
  const page = await openGame(context, game.server.url);
  await t.test('an unreadable value', async () => {
    await page.evaluate(() => localStorage.setItem('tiledrift.preferences', '{"HighScore": "lots"'));
    await page.reload();
    await page.waitForFunction(() => TD.firstPaint() !== null, null, { timeout: 20000 });
    const s = await until(page, menuReady, 'the menu');
    assert.equal(s.round.bestLabel, '0');
    const kept = await page.evaluate(() => Object.keys(localStorage)
      .filter((k) => k.startsWith('tiledrift.preferences.unreadable-')).map((k) => localStorage.getItem(k)));
    assert.deepEqual(kept, ['{"HighScore": "lots"']);
    assert.ok(errors(page).some((m) => /unusable \(not JSON \(.*\)\); kept them as/.test(m.text)),
              JSON.stringify(page.messages));
  });
  await t.test('a bad value is kept exactly, once however many visits find it', async () => {
    const bad = 'abc\0def\uD800x{"HighScore": 3}';
    await page.evaluate((bad) => {
      localStorage.clear();
      localStorage.setItem('tiledrift.preferences', bad);
    }, bad);
    for (let visit = 0; visit < 2; ++visit) {
      await page.reload();
      await page.waitForFunction(() => TD.firstPaint() !== null);
      await until(page, menuReady, 'the menu');
      // An older copy of the page would have left it in place.
      await page.evaluate((bad) => localStorage.setItem('tiledrift.preferences', bad), bad);
    }
    const kept = await page.evaluate(() => Object.keys(localStorage)
      .filter((k) => k.startsWith('tiledrift.preferences.unreadable-')).map((k) => localStorage.getItem(k)));
    assert.equal(kept.length, 1);
    assert.ok(kept[0] === bad, JSON.stringify(kept));
  });
  await t.test('a full store lets the oldest kept values go before the game\'s own', async () => {
    const older = 'tiledrift.preferences.unreadable-20250101-000000';
    const newer = 'tiledrift.preferences.unreadable-20251231-000000';
    await page.evaluate(({ older, newer }) => {
      localStorage.clear();
      localStorage.setItem(older, 'a'.repeat(1000000));
      // The newer one takes all the room that is left, to the character.
      let low = 0, high = 8000000;
      while (low < high) {
        const size = Math.ceil((low + high) / 2);
        try {
          localStorage.setItem(newer, 'b'.repeat(size));
          low = size;
        } catch (e) {
          high = size - 1;
        }
      }
      localStorage.setItem(newer, 'b'.repeat(low));
    }, { older, newer });
    page.messages.length = 0;
    await page.reload();
    await page.waitForFunction(() => TD.firstPaint() !== null);
    await until(page, menuReady, 'the menu');
    await touch(page, 'MusicButton');
    await page.waitForFunction(() => localStorage.getItem('tiledrift.preferences') !== null, null, { timeout: 5000 });
    const left = await page.evaluate(({ older, newer }) => ({
      older: localStorage.getItem(older) !== null, newer: localStorage.getItem(newer) !== null,
      prefs: JSON.parse(localStorage.getItem('tiledrift.preferences')),
    }), { older, newer });
    assert.deepEqual(left, { older: false, newer: true, prefs: { Music: 1 } });
    assert.deepEqual(errors(page), []);
    await page.evaluate(() => localStorage.clear());
  });
  await t.test('a write takes in the higher best score another tab stored', async () => {
    const other = await context.newPage();
    await other.goto(game.server.url + 'index.html?other');
    await other.evaluate(() => localStorage.setItem('tiledrift.preferences', '{"HighScore": 40}'));
    await other.close();
    await touch(page, 'MusicButton');
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('tiledrift.preferences')).Music === 0,
                               null, { timeout: 5000 });
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('tiledrift.preferences')));
    assert.deepEqual(stored, { HighScore: 40, Music: 0 });
  });
  await t.test('a store that refuses every write', async () => {
    await page.evaluate(() => localStorage.clear());
    await context.addInitScript(() => {
      Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
    });
    page.messages.length = 0;
    await page.reload();
    await page.waitForFunction(() => TD.firstPaint() !== null, null, { timeout: 20000 });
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
  const context = await phoneContext(game.browser);
  const page = await openGame(context, game.server.url);
  await within(page.evaluate(() => navigator.serviceWorker.ready.then(() => true)), 20000,
               'the offline worker to be ready', () => missingFiles(game.server));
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
  const context = await phoneContext(game.browser);
  const page = await openGame(context, game.server.url);
  assert.equal(await page.isVisible('#crash'), false);
  await page.evaluate(() => setTimeout(() => { throw new Error('a fault for the test'); }));
  await page.waitForSelector('#crash:not([hidden])', { timeout: 5000 });
  assert.match(await page.textContent('#crash'), /Reload/);
  assert.ok(errors(page).some((m) => /Tiledrift stopped: Error: a fault for the test/.test(m.text)),
            JSON.stringify(page.messages));
  await context.close();
});

test('designer data that cannot be fetched or read stops the game with a reload', async (t) => {
  const cases = [
    ['missing', { status: 404, body: 'not here' }, /the designer data \(data\.json\) could not be fetched/],
    ['damaged', { status: 200, body: '{"/assets/scene.json": ' }, /the designer data \(data\.json\) is damaged/],
    ['bad data inside', { status: 200, body: '{"/assets/settings.json": "{"}' }, /settings\.json:1:2: not valid JSON/],
  ];
  for (const [name, response, cause] of cases) {
    await t.test(name, async () => {
      const context = await phoneContext(game.browser);
      await context.route('**/data.json', (route) => route.fulfill(response));
      const page = await context.newPage();
      page.messages = [];
      page.on('console', (m) => page.messages.push({ type: m.type(), text: m.text() }));
      await page.goto(game.server.url);
      await page.waitForSelector('#crash:not([hidden])', { timeout: 10000 });
      assert.match(await page.textContent('#crash'), /Reload/);
      assert.ok(errors(page).some((m) => cause.test(m.text)), JSON.stringify(page.messages));
      await context.close();
    });
  }
});

test('the menu at rest lets the page sleep, and a touch wakes the game at once', async () => {
  const context = await phoneContext(game.browser);
  const page = await openGame(context, game.server.url);
  await until(page, menuReady, 'the menu');
  await page.waitForFunction(() => TD.stats.sleeps > 0, null, { timeout: 10000 });
  const drawn = await page.evaluate(() => TD.stats.drawn);
  await page.waitForTimeout(1000);
  assert.equal(await page.evaluate(() => TD.stats.drawn), drawn);
  await touch(page, 'PlayButton');
  await until(page, (s) => s.round.clockRunning === true, 'the round to start', 5000);
  assert.deepEqual(errors(page), []);
  await context.close();
});

test('the page loads what the opening menu draws first, and the other pictures after it', async () => {
  const context = await phoneContext(game.browser);
  // Every picture a list draws, from the page's first list on.
  await context.addInitScript(() => {
    window.drawnSprites = new Set();
    let runtime;
    Object.defineProperty(window, 'TD', { configurable: true, get: () => runtime, set: (td) => {
      runtime = td;
      const draw = td.canvas.draw;
      td.canvas.draw = function (f, at, items) {
        // Taken in the page, at the first frame: the test's own look may come frames later.
        if (window.askedAtFirstFrame === undefined) window.askedAtFirstFrame = td.canvas.images.length;
        for (let i = 0, p = at + 8; i < items; ++i, p += 24)
          if (f[p] === 0 && f[p + 20] > 0) window.drawnSprites.add(f[p + 21]);
        return draw.apply(this, arguments);
      };
    } });
  });
  const page = await openGame(context, game.server.url);
  const before = await page.evaluate(() => window.askedAtFirstFrame);
  await until(page, menuReady, 'the menu');
  await page.waitForTimeout(1000);
  const seen = await page.evaluate(() => ({
    drawn: [...window.drawnSprites].map((i) => TD.canvas.images[i].image.src.replace(/^.*\/assets\//, '')).sort(),
    preloaded: document.querySelector('meta[name="tiledrift-first-screen"]').content.split(' ')
      .map((f) => f.replace(/^assets\//, '').replace(/\.png$/, '.webp')).sort(),
    asked: TD.canvas.images.length,
  }));
  assert.deepEqual(seen.preloaded, seen.drawn);
  const listed = readFileSync(new URL('../../app/web/first-screen.txt', import.meta.url), 'utf8')
    .split('\n').filter((l) => /^[^#\s]/.test(l)).map((l) => l.replace(/\.png$/, '.webp')).sort();
  assert.deepEqual(listed, seen.preloaded);
  assert.ok(before < seen.asked, `${before} pictures asked for at the first frame, ${seen.asked} later`);
  assert.deepEqual(page.messages.filter((m) => /preload/i.test(m.text)), []);
  await context.close();
});

test('held sideways the phone asks to be turned upright, and the round waits meanwhile', async () => {
  const context = await phoneContext(game.browser);
  const page = await openGame(context, game.server.url);
  await until(page, menuReady, 'the menu');
  assert.equal(await page.isVisible('#turn'), false);
  await touch(page, 'PlayButton');
  await until(page, (s) => s.round.clockRunning === true, 'the round to start');
  await page.setViewportSize({ width: 844, height: 390 });
  await page.waitForSelector('#turn:not([hidden])', { timeout: 5000 });
  const before = (await round(page)).remainingTime;
  await page.waitForTimeout(1500);
  assert.equal((await round(page)).remainingTime, before, 'no time passes while the phone is sideways');
  await page.setViewportSize({ width: 390, height: 844 });
  await page.waitForSelector('#turn', { state: 'hidden', timeout: 5000 });
  // Turned back, the round is paused, as after the page was hidden.
  await page.waitForTimeout(500);
  assert.equal((await round(page)).remainingTime, before, 'the round comes back paused');
  await touch(page, 'ResumeButton');
  await until(page, (s) => s.round.remainingTime < before, 'the round to go on', 5000);
  assert.deepEqual(errors(page), []);
  await context.close();
});
