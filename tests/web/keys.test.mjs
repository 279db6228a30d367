// Play without a pointer in the browser: a whole round by keyboard alone, and a controller
// through the Gamepad API. Needs the web build.
//
// The Gamepad API is the browser's own; only the pad behind it is simulated: the test puts a
// stand-in navigator.getGamepads in the page and tells it of the pad with the page's own
// gamepadconnected event, as the browser does when a pad is plugged in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dump, errors, menuReady, openGame, phoneContext, round, servedGame, until } from './phone.mjs';

const game = servedGame();

const focus = async (page) => (await dump(page)).focus;

test('a whole round by keyboard alone: the menu, the board, the offer and back to the menu', async () => {
  const context = await phoneContext(game.browser);
  const page = await openGame(context, game.server.url + '?seed=7');
  let pointers = 0;
  await page.exposeFunction('pointerCame', () => ++pointers);
  await page.evaluate(() => window.addEventListener('pointerdown', () => window.pointerCame(), true));

  await until(page, menuReady, 'the menu');
  await page.keyboard.press('Tab'); // shows the focus, on the first control
  await until(page, (s) => s.focus === 'PlayButton', 'the focus on Play', 3000);
  await page.keyboard.press('Enter');
  await until(page, (s) => s.round.clockRunning === true, 'the round to start');

  await page.keyboard.press('ArrowUp'); // shows the cursor mid-board
  const shown = await until(page, (s) => Array.isArray(s.board.cursor), 'the cursor', 3000);
  assert.deepEqual(shown.board.cursor, [3, 4]);
  assert.equal(shown.focus, undefined, 'no focus on the pause button while the board takes keys');
  await page.keyboard.press('ArrowLeft');
  await until(page, (s) => s.board.cursor && s.board.cursor[0] === 2, 'the cursor to move', 3000);

  // Taps along the board until the time is up: lone tiles cost time, groups score.
  const moves = ['ArrowRight', 'ArrowUp', 'ArrowRight', 'ArrowDown', 'ArrowLeft', 'ArrowDown'];
  let taps = 0;
  for (let i = 0; i < 400 && (await round(page)).clockRunning; ++i) {
    await page.keyboard.press('Enter');
    ++taps;
    await page.keyboard.press(moves[i % moves.length]);
    await page.waitForTimeout(120);
  }
  const offer = await until(page, (s) => s.round.popup.state === 'shown' && s.round.popup.canClick,
                            'the offer', 40000);
  assert.ok(taps > 0);
  assert.ok(offer.round.score > 0 || offer.round.remainingTime <= 0, 'the taps played the round');

  // The focus has come to the offer by itself; Tab reaches the way back, Enter takes it.
  await until(page, (s) => typeof s.focus === 'string', 'the focus on the offer', 3000);
  for (let i = 0; i < 3 && (await focus(page)) !== 'DeclineButton'; ++i) {
    await page.keyboard.press('Tab');
    await page.waitForTimeout(100);
  }
  assert.equal(await focus(page), 'DeclineButton');
  await page.keyboard.press('Enter');
  // The menu counts the score up, with the focus back on Play for the next round.
  await until(page, (s) => menuReady(s) && s.focus === 'PlayButton' &&
                           s.round.lastScoreLabel === String(offer.round.score),
              'the menu with the round\'s score and the focus', 10000);
  assert.equal(pointers, 0, 'no pointer was used');
  assert.deepEqual(errors(page), []);
  await context.close();
});

test('a controller: A presses Play, Start pauses and goes on, and the page polls only while a pad is there', async () => {
  const context = await phoneContext(game.browser);
  await context.addInitScript(() => {
    const pad = {
      index: 0, id: 'stand-in pad', connected: true, mapping: 'standard', timestamp: 0, axes: [0, 0, 0, 0],
      buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
    };
    window.standInPad = { pad, plugged: false, asked: 0 };
    Object.defineProperty(navigator, 'getGamepads', { configurable: true, value: () => {
      ++window.standInPad.asked;
      return [window.standInPad.plugged ? pad : null, null, null, null];
    } });
  });
  const page = await openGame(context, game.server.url + '?seed=7');
  await until(page, menuReady, 'the menu');
  // Unplugged, the page does not ask for pads at all.
  await page.waitForTimeout(500);
  assert.equal(await page.evaluate(() => window.standInPad.asked), 0);

  await page.evaluate(() => {
    window.standInPad.plugged = true;
    window.dispatchEvent(new Event('gamepadconnected'));
  });
  // A button is held over a few frames, as a thumb holds it.
  const push = async (button) => {
    await page.evaluate((b) => { window.standInPad.pad.buttons[b].pressed = true; }, button);
    await page.waitForTimeout(120);
    await page.evaluate((b) => { window.standInPad.pad.buttons[b].pressed = false; }, button);
    await page.waitForTimeout(120);
  };
  const A = 0, START = 9, DOWN = 13;
  await push(DOWN);
  await until(page, (s) => s.focus === 'PlayButton', 'the focus on Play', 3000);
  await push(A);
  await until(page, (s) => s.round.clockRunning === true, 'the round to start');
  await push(START);
  const paused = await until(page, (s) => s.round.board.paused === true, 'the pause', 3000);
  await page.waitForTimeout(600);
  assert.equal((await round(page)).remainingTime, paused.round.remainingTime);
  await push(START);
  await until(page, (s) => s.round.board.paused === false && s.round.remainingTime < paused.round.remainingTime,
              'the round to go on', 3000);

  // Unplugged again, the asking stops.
  await page.evaluate(() => {
    window.standInPad.plugged = false;
    window.dispatchEvent(new Event('gamepaddisconnected'));
  });
  await page.waitForTimeout(200);
  const asked = await page.evaluate(() => window.standInPad.asked);
  await page.waitForTimeout(500);
  assert.equal(await page.evaluate(() => window.standInPad.asked), asked);
  assert.deepEqual(errors(page), []);
  await context.close();
});
