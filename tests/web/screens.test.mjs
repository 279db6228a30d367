// Every screen of the game on a small phone (360 CSS pixels wide): each control a thumb's size,
// each text readable and inside the screen; and the settings kept over a reload. Needs the web
// build (tools/web.sh --build, or tools/test.sh).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { errors, loseTheTime, menuReady, openGame, phoneContext, servedGame, touch,
         touchGroup, until } from './phone.mjs';

const game = servedGame();

// The smallest phones in common use: 360 CSS pixels wide.
const smallPhone = (browser, options = {}) =>
  phoneContext(browser, { viewport: { width: 360, height: 740 }, ...options });

const kTarget = 44; // CSS pixels, the platforms' smallest touch target
const kText = 12; // CSS pixels, the smallest letters read without effort

/// The controls and texts the game shows now, in CSS pixels of the page.
async function layout(page) {
  return page.evaluate(() => {
    const laid = JSON.parse(UTF8ToString(Module._td_web_layout()));
    const canvas = document.getElementById('game');
    const box = canvas.getBoundingClientRect();
    const sx = box.width / canvas.width, sy = box.height / canvas.height;
    const css = (b) => ({ left: box.left + b[0] * sx, top: box.top + b[1] * sy,
                          right: box.left + b[2] * sx, bottom: box.top + b[3] * sy });
    return {
      screen: { width: innerWidth, height: innerHeight },
      controls: laid.controls.map((c) => ({ ...c, box: css(c.box) })),
      texts: laid.texts.map((t) => ({ ...t, box: css(t.box), pixels: t.pixels * sy })),
    };
  });
}

/// What on this screen is out of reach, too small to read or cut by the screen's edges.
function problems(laid, screen) {
  const found = [];
  const px = (v) => v.toFixed(1);
  for (const c of laid.controls) {
    const w = c.box.right - c.box.left, h = c.box.bottom - c.box.top;
    if (w < kTarget || h < kTarget) found.push(`${screen}: control ${c.name} is ${px(w)} x ${px(h)} px`);
  }
  for (const t of laid.texts) {
    if (t.pixels < kText) found.push(`${screen}: text "${t.text}" (${t.name}) is ${px(t.pixels)} px high`);
    const b = t.box;
    if (b.left < -0.5 || b.top < -0.5 || b.right > laid.screen.width + 0.5 || b.bottom > laid.screen.height + 0.5)
      found.push(`${screen}: text "${t.text}" (${t.name}) runs past the screen: ` +
                 `${px(b.left)}..${px(b.right)} x ${px(b.top)}..${px(b.bottom)} of ${laid.screen.width} x ${laid.screen.height}`);
  }
  return found;
}

const settle = (page, ms = 900) => page.waitForTimeout(ms);
const textOf = (laid, name) => laid.texts.find((t) => t.name === name)?.text;

// English, and German for its long words, which shrink texts to their floors.
for (const lang of ['en', 'de'])
test(`every screen on a 360-pixel phone in ${lang}: controls a thumb can take, texts one can read`, async () => {
  const context = await smallPhone(game.browser);
  const page = await openGame(context, game.server.url + '?seed=7&lang=' + lang);
  const found = [];
  const measure = async (screen, wanted) => {
    screen = `${lang}: ${screen}`;
    const laid = await layout(page);
    for (const name of wanted)
      assert.ok(laid.controls.some((c) => c.name === name) || laid.texts.some((t) => t.name === name),
                `${screen}: ${name} does not show`);
    found.push(...problems(laid, screen));
  };

  await until(page, menuReady, 'the menu');
  await settle(page);
  await measure('menu', ['PlayButton', 'SettingsButton', 'StatisticsButton', 'MusicButton', 'Tagline']);

  // No games service in a browser: its button says so.
  await touch(page, 'LeaderboardUnavailable');
  await settle(page, 600);
  await measure('menu with the leaderboard notice', ['NoLeaderboardNotice']);

  await touch(page, 'SettingsButton');
  await settle(page);
  await measure('settings', ['MusicRow', 'EffectsRow', 'VibrationRow', 'MotionRow', 'LanguageRow',
                             'SettingsDone']);
  await touch(page, 'SettingsDone');
  await settle(page);

  await touch(page, 'StatisticsButton');
  await settle(page);
  await measure('statistics', ['RoundsPlayed', 'StatsAverage', 'StatisticsDone']);
  await touch(page, 'StatisticsDone');
  await settle(page);

  await touch(page, 'PlayButton');
  await until(page, (s) => s.round.clockRunning, 'the round');
  await measure('round', ['PauseButton', 'ScoreLabel']);
  await touch(page, 'PauseButton');
  await settle(page, 300);
  await measure('pause', ['ResumeButton', 'MenuButton']);
  await touch(page, 'ResumeButton');
  await touchGroup(page, true);
  await loseTheTime(page);
  await until(page, (s) => s.round.popup && s.round.popup.state === 'shown', 'the offer', 40000);
  await measure('round over', ['DeclineButton']);
  await touch(page, 'DeclineButton');
  await until(page, menuReady, 'the menu after the round');
  await settle(page);
  await measure('menu after a round', ['ScoreText', 'BestText']);

  await touch(page, 'StatisticsButton');
  await settle(page);
  const record = await layout(page);
  assert.equal(textOf(record, 'RoundsPlayed'), '1', 'the round is in the record');
  found.push(...problems(record, 'statistics after a round'));

  assert.deepEqual(found, []);
  assert.deepEqual(errors(page), []);
  await context.close();
});

test('the settings are there after a reload, and reduced motion follows the system until set', async () => {
  const context = await smallPhone(game.browser, { reducedMotion: 'reduce' });
  let page = await openGame(context, game.server.url + '?seed=3');
  await until(page, menuReady, 'the menu');
  await touch(page, 'SettingsButton');
  await settle(page);
  let laid = await layout(page);
  assert.equal(textOf(laid, 'MotionState'), 'On', 'the system asks for reduced motion');
  assert.equal(textOf(laid, 'VibrationState'), 'On', "Chromium's navigator.vibrate");
  for (const row of ['EffectsRow', 'VibrationRow', 'MotionRow', 'MusicRow']) {
    await touch(page, row);
    await settle(page, 250);
  }
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('tiledrift.preferences')));
  assert.deepEqual([stored.Effects, stored.Vibration, stored.ReducedMotion, stored.Music], [1, 1, 0, 1]);

  await page.reload();
  await page.waitForFunction(() => typeof TD !== 'undefined' && TD.firstPaint() !== null, null, { timeout: 20000 });
  await until(page, menuReady, 'the menu after the reload');
  await touch(page, 'SettingsButton');
  await settle(page);
  laid = await layout(page);
  assert.deepEqual(['MusicState', 'EffectsState', 'VibrationState', 'MotionState'].map((n) => textOf(laid, n)),
                   ['Off', 'Off', 'Off', 'Off']);
  assert.deepEqual(errors(page), []);
  await context.close();
});

test('a language chosen in the settings is kept, and the page speaks it after a reload', async () => {
  const context = await smallPhone(game.browser, { locale: 'en-US' });
  let page = await openGame(context, game.server.url + '?seed=3');
  await until(page, menuReady, 'the menu');
  await touch(page, 'SettingsButton');
  await settle(page);
  assert.equal(textOf(await layout(page), 'LanguageState'), 'System');
  for (let i = 0; i < 5; ++i) { // English, Español, Português (Brasil), Français, Deutsch
    await touch(page, 'LanguageRow');
    await settle(page, 250);
  }
  let laid = await layout(page);
  assert.equal(textOf(laid, 'LanguageState'), 'Deutsch');
  assert.equal(textOf(laid, 'LanguageNote'), 'Changes at the next start');
  assert.deepEqual(problems(laid, 'settings with the note'), []);
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('tiledrift.preferences')));
  assert.equal(stored.Language, (0x64 << 24) | (0x65 << 16)); // the letters of "de"

  await page.reload();
  await page.waitForFunction(() => typeof TD !== 'undefined' && TD.firstPaint() !== null, null, { timeout: 20000 });
  await until(page, menuReady, 'the menu after the reload');
  await touch(page, 'SettingsButton');
  await settle(page);
  laid = await layout(page);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'de');
  assert.deepEqual(['LanguageState', 'MusicState'].map((n) => textOf(laid, n)), ['Deutsch', 'An']);
  assert.ok(!textOf(laid, 'LanguageNote'), 'no note once it is the language in use');
  assert.deepEqual(errors(page), []);
  await context.close();
});

test('the menu and its notices fit a larger phone too (540 x 960)', async () => {
  const context = await phoneContext(game.browser, { viewport: { width: 540, height: 960 } });
  const page = await openGame(context, game.server.url + '?seed=7');
  await until(page, menuReady, 'the menu');
  await settle(page);
  await touch(page, 'LeaderboardUnavailable');
  await settle(page, 600);
  const laid = await layout(page);
  assert.ok(laid.texts.some((t) => t.name === 'NoLeaderboardNotice'), 'the notice shows');
  assert.deepEqual(problems(laid, 'menu at 540 x 960'), []);
  await context.close();
});
