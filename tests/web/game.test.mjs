// The game in a phone's browser: Debian's Chromium, headless, in a phone's shape, driven like a
// player's thumb. Needs the web build (tools/web.sh --build, or tools/test.sh).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { errors, menuReady, openGame, phoneContext, round, servedGame, setHidden, touch,
         touchGroup, until } from './phone.mjs';

const game = servedGame();

test('a round on a phone: the board shows, touches play it, the best score stays', async (t) => {
  const context = await phoneContext(game.browser);
  // Keeps a copy of the last list the page painted, and whether it painted only some areas.
  await context.addInitScript(() => {
    let runtime;
    Object.defineProperty(window, 'TD', { configurable: true, get: () => runtime, set: (td) => {
      runtime = td;
      const draw = td.canvas.draw;
      td.canvas.draw = function (f, at, items, areas, count) {
        window.lastList = { f: f.slice(at, at + 8 + 24 * items), items, areas: areas ? count : 0 };
        return draw.apply(this, arguments);
      };
    } });
  });
  const page = await openGame(context, game.server.url + '?seed=7');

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

  await t.test('a sprite at a size not shown before is drawn from another copy until asked again', async () => {
    const answers = await page.evaluate(() => {
      Module._td_web_background(1); // the game draws nothing meanwhile
      const sprite = TD.canvas.images.findIndex((e) => e && e.ready);
      // One sprite, w pixels wide, in a tint of its own.
      const draw = (w) => {
        const f = new Float32Array(8 + 24);
        f.set([0, 0, 0, 1, 0, 0, 1170, 2532]);
        f.set([0, 10, 10 + w, 10 + w, 10 + w, 10 + w, 10, 10, 10,
               0, 1, 1, 1, 1, 0, 0, 0, 0.5, 0.25, 0.75, 1, sprite, 0, 0], 8);
        return [TD.canvas.draw(f, 0, 1), TD.canvas.approximate];
      };
      return [100, 200, 200, 201, 100, 300, 250, 250].map(draw);
    });
    await page.evaluate(() => Module._td_web_background(0));
    assert.deepEqual(answers, [
      [1, 0], // the first of its tint: made
      [2, 1], [1, 0], // new: from the other copy, then made when asked again
      [1, 0], [1, 0], // a pixel more, and the first size: kept
      [2, 1], [2, 1], [1, 0], // each new size once from the largest
    ]);
  });

  await t.test('no sound is set up before the first touch', async () => {
    assert.equal(await page.evaluate(() => TD.audio.context), null);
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

  await t.test('a frame that paints only what changed looks as if it painted everything', async () => {
    for (let attempt = 0; attempt < 100; ++attempt) {
      // In one go, so that no frame comes between: the canvas as the last list left it, and
      // as that list paints it whole.
      const compared = await page.evaluate(() => {
        const last = window.lastList;
        if (!last.areas) return null;
        const canvas = document.getElementById('game');
        const c = canvas.getContext('2d');
        const before = c.getImageData(0, 0, canvas.width, canvas.height).data;
        TD.canvas.draw(last.f, 0, last.items, null, 0);
        const after = c.getImageData(0, 0, canvas.width, canvas.height).data;
        let differ = 0;
        for (let i = 0; i < before.length; ++i) differ += before[i] !== after[i];
        return { areas: last.areas, differ };
      });
      if (compared) {
        assert.equal(compared.differ, 0, `${compared.differ} channels differ after ${compared.areas} areas`);
        return;
      }
      await page.waitForTimeout(30);
    }
    assert.fail('no frame painted only some areas');
  });

  await t.test('touching a lone tile costs time', async () => {
    const before = (await round(page)).remainingTime;
    await touchGroup(page, false);
    const s = await until(page, (s) => s.round.remainingTime < before - 2.5, 'the time penalty', 5000);
    assert.equal(s.round.score, points);
  });

  // The share of the board's lower rows (where the pause panel has no controls) in the
  // panel's colour.
  const panelShare = () => page.evaluate(() => {
    const canvas = document.getElementById('game');
    const c = canvas.getContext('2d');
    let on = 0, all = 0;
    for (let y = canvas.height * 0.7; y < canvas.height * 0.82; y += 29)
      for (let x = canvas.width * 0.1; x < canvas.width * 0.9; x += 29, ++all) {
        const [r, g, b] = c.getImageData(x, y, 1, 1).data;
        if (Math.abs(r - 26) + Math.abs(g - 26) + Math.abs(b - 38) < 12) ++on;
      }
    return on / all;
  });

  await t.test('P pauses: the clock stands and the panel hides the board; Esc goes on', async () => {
    const before = await panelShare();
    assert.ok(before < 0.8, `the board is hidden before a pause (${before})`);
    await page.keyboard.press('p');
    const s = await until(page, (s) => s.round.board.paused === true, 'the pause');
    await page.waitForTimeout(1500);
    assert.equal((await round(page)).remainingTime, s.round.remainingTime);
    await page.waitForFunction(() => new Promise((done) => requestAnimationFrame(() => done(true))));
    const during = await panelShare();
    assert.ok(during > 0.98, `the board shows through the pause (${during})`);
    await page.keyboard.press('Escape');
    await until(page, (now) => now.round.board.paused === false, 'the round to go on', 3000);
    await until(page, (now) => now.round.remainingTime < s.round.remainingTime, 'the clock to run again', 3000);
  });

  await t.test('a hidden page pauses the round, which comes back paused until Resume', async () => {
    await setHidden(page, true);
    const hidden = (await round(page)).remainingTime;
    await page.waitForTimeout(1500);
    assert.equal((await round(page)).remainingTime, hidden);
    await setHidden(page, false);
    await page.waitForTimeout(1000);
    assert.equal((await round(page)).remainingTime, hidden);
    await touch(page, 'ResumeButton');
    await until(page, (s) => s.round.remainingTime < hidden, 'the clock to run again', 3000);
  });

  await t.test('when the time is up, declining the offer brings the menu, its count and the star', async () => {
    await until(page, (s) => s.round.popup.state === 'shown' && s.round.popup.canClick, 'the offer', 40000);
    await touch(page, 'DeclineButton');
    const s = await until(page, (s) => menuReady(s) && s.round.star === true, 'the menu with the star', 10000);
    assert.equal(s.round.lastScoreLabel, String(points));
    assert.equal(s.round.bestLabel, String(points));
  });

  await t.test('with the music off the sound stops while nothing plays, and wakes with the music', async () => {
    const state = () => page.evaluate(() => TD.audio.context.state);
    const settled = async (want) => {
      const end = Date.now() + 8000;
      while ((await state()) !== want && Date.now() < end) await page.waitForTimeout(100);
      return state();
    };
    await touch(page, 'MusicButton');
    assert.equal(await settled('suspended'), 'suspended');
    await page.waitForTimeout(200); // a frame takes one press
    await touch(page, 'MusicButton');
    assert.equal(await settled('running'), 'running');
  });

  await t.test('after a reload the best score is still there', async () => {
    await page.reload();
    await page.waitForFunction(() => TD.firstPaint() !== null, null, { timeout: 20000 });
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

