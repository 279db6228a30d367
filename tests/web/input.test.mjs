// Fingers and leaving on a phone: every finger's touch counts, and leaving the page with a
// round's score on its way keeps it as the best. Needs the web build.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { errors, findGroup, locate, loseTheTime, menuReady, openGame, phoneContext, round,
         servedGame, standingBoard, touch, until } from './phone.mjs';

const game = servedGame();

/// Into a round of a fresh page, with a first collect so that the round has points.
async function roundWithPoints(context) {
  const page = await openGame(context, game.server.url + '?seed=7');
  await until(page, menuReady, 'the menu');
  await touch(page, 'PlayButton');
  await until(page, (s) => s.round.clockRunning === true, 'the round to start');
  return page;
}

test('a thumb resting on the screen does not keep the other fingers from playing', async () => {
  const context = await phoneContext(game.browser);
  const page = await roundWithPoints(context);
  const cdp = await context.newCDPSession(page);
  // The thumb goes down on the bottom bar and stays; it is the primary pointer from now on.
  const thumb = { x: 195, y: 830, id: 1 };
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [thumb] });
  let scored = 0, nextId = 2;
  for (let goal = 0; goal < 3; ++goal) {
    // A touch that lands as the board starts to slide is ignored: such a one is tried again.
    for (let attempt = 0; attempt < 4; ++attempt) {
      const before = (await round(page)).score;
      const tile = findGroup((await standingBoard(page)).types, true);
      if (!tile) {
        await page.waitForTimeout(500);
        continue;
      }
      const at = await locate(page, tile);
      const other = { x: at.x, y: at.y, id: nextId++ };
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [thumb, other] });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [thumb] });
      const counted = await until(page, (s) => s.round.score > before, 'points', 1000).catch(() => null);
      if (counted) {
        ++scored;
        break;
      }
    }
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  assert.equal(scored, 3, 'touches beside the resting thumb score');
  assert.deepEqual(errors(page), []);
  await context.close();
});

test('closing the page at the continue offer keeps the round score as the best', async () => {
  const context = await phoneContext(game.browser);
  const page = await roundWithPoints(context);
  const { types } = await standingBoard(page);
  const tile = findGroup(types, true);
  assert.ok(tile, 'a group to collect');
  await touch(page, tile);
  await until(page, (s) => s.round.score > 0, 'points');
  await loseTheTime(page);
  const offer = await until(page, (s) => s.round.popup.state === 'shown', 'the offer', 40000);
  const { score } = offer.round;
  assert.ok(score > 0);
  await page.reload(); // the page goes away: pagehide
  await page.waitForFunction(() => TD.firstPaint() !== null);
  const s = await until(page, menuReady, 'the menu');
  assert.equal(s.round.bestLabel, String(score));
  const stored = await page.evaluate(() => localStorage.getItem('tiledrift.preferences'));
  assert.equal(JSON.parse(stored).HighScore, score);
  await context.close();
});
