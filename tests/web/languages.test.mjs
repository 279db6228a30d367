// The page in the player's language: chosen from the browser's languages or the stored choice,
// it fetches only that language's table and, for Japanese, Korean and Chinese, its font cut.
// Needs the web build (tools/web.sh --build, or tools/test.sh).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { errors, menuReady, openGame, phoneContext, servedGame, until } from './phone.mjs';

const game = servedGame();

/// What a first visit of a phone in locale fetched of the languages' files, and the page's
/// language and crash message.
async function visit(locale, preferences) {
  const context = await phoneContext(game.browser, { locale });
  if (preferences)
    await context.addInitScript((value) => localStorage.setItem('tiledrift.preferences', value),
                                JSON.stringify(preferences));
  const before = new Set(game.server.sent.keys());
  const page = await openGame(context, game.server.url + '?no-offline');
  await until(page, menuReady, 'the menu');
  const fetched = [...game.server.sent.keys()].filter((p) => !before.has(p) &&
    (p.includes('/lang/') || p.includes('NotoSansCJK')));
  const shown = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    crash: document.getElementById('crash-text').textContent,
    manifest: document.querySelector('link[rel="manifest"]').getAttribute('href'),
  }));
  const bytes = fetched.reduce((sum, p) => sum + game.server.sent.get(p), 0);
  assert.deepEqual(errors(page), []);
  await context.close();
  return { fetched: fetched.sort(), bytes, ...shown };
}

test('a Japanese phone fetches the Japanese table and cut, within 100 KB, and nothing of other languages', async () => {
  const v = await visit('ja-JP');
  assert.deepEqual(v.fetched, ['/fonts/NotoSansCJK-ja-Bold.woff2', '/fonts/NotoSansCJK-ja-Regular.woff2',
                               '/lang/ja.json']);
  assert.ok(v.bytes <= 100 * 1024, `${v.bytes} bytes`);
  assert.equal(v.lang, 'ja');
  assert.equal(v.crash, 'エラーのため Tiledrift が停止しました。');
  assert.equal(v.manifest, 'manifest.ja.webmanifest');
});

test('an English phone fetches no table and no cut', async () => {
  const v = await visit('en-US');
  assert.deepEqual(v.fetched, []);
  assert.equal(v.crash, 'Tiledrift stopped because of an error.');
  assert.equal(v.manifest, 'manifest.webmanifest');
});

test('a region the game lacks falls back to its language, and the stored choice wins', async () => {
  const portugal = await visit('pt-PT');
  assert.deepEqual(portugal.fetched, ['/lang/pt_BR.json']);
  assert.equal(portugal.lang, 'pt-BR');
  // "Language": the letters of "de" as the top bytes of a number.
  const chosen = await visit('pt-PT', { Language: (0x64 << 24) | (0x65 << 16) });
  assert.deepEqual(chosen.fetched, ['/lang/de.json']);
  assert.equal(chosen.crash, 'Tiledrift wurde wegen eines Fehlers beendet.');
});
