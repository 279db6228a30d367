// The page around the game in a phone's browser: the stand-in advert, links, storage, offline
// play and the crash message. Needs the web build (tools/web.sh --build, or tools/test.sh).
import { test } from 'node:test';
import assert from 'node:assert/strict';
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
  assert.match(await page.textContent('#notice'), /Test advert/);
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
