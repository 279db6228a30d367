// The continue by rewarded video in a phone's browser: the game's ad bridge and the Ad Placement
// API's network file, driven by the page's stand-in for the ad script (?test-ads=<outcome>),
// and by the real script's address blocked. Nothing is fetched from an ad network. Needs the web
// build (tools/web.sh --build, or tools/test.sh).
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { errors, loseTheTime, menuReady, openGame, phoneContext, round, servedGame, shows, touch,
         until } from './phone.mjs';

const game = servedGame();

/// A page of the game with the music switched on or off in its stored preferences.
async function open(url, { music = true, route } = {}) {
  const context = await phoneContext(game.browser);
  if (!music)
    await context.addInitScript(() => localStorage.setItem('tiledrift.preferences', '{"Music": 1}'));
  if (route) await route(context);
  const page = await openGame(context, game.server.url + url);
  return { context, page };
}

/// Plays a round to the continue offer.
async function toTheOffer(page) {
  await until(page, menuReady, 'the menu');
  await touch(page, 'PlayButton');
  await until(page, (s) => s.round.clockRunning === true, 'the round to start');
  await loseTheTime(page);
  return until(page, (s) => s.round.popup.state === 'shown' && s.round.popup.canClick, 'the offer', 40000);
}

const successes = (page) => page.messages.filter((m) => m.text === 'Tiledrift: Video completed').length;
const said = (page, pattern) => page.messages.some((m) => pattern.test(m.text));
const adCalls = (page) => page.evaluate(() => window.testAds.calls.slice());
/// The state of the sound: paused altogether (while a video plays), and the music's bus muted.
const sound = (page) => page.evaluate(() => {
  const music = TD.audio.voices.find((v) => v.loop);
  return { paused: TD.audio.paused, musicMuted: music ? !!TD.audio.busMuted[music.bus] : null };
});

// What the player sees at the offer, and after a video.
const offered = { watch: true, noVideo: false };
const noVideo = { watch: false, noVideo: true };

const outcomes = [
  { outcome: 'viewed', offer: offered, success: true,
    calls: ['script data-ad-client=ca-pub-0000000000000000 data-adbreak-test=on',
            'adConfig preloadAdBreaks=on sound=on', 'adBreak reward continue', 'beforeReward',
            'showAdFn', 'beforeAd', 'adViewed', 'afterAd', 'adBreakDone viewed',
            'adBreak reward continue', 'beforeReward'] },
  { outcome: 'viewed', music: false, offer: offered, success: true },
  { outcome: 'late-reward', offer: offered, success: true,
    calls: ['showAdFn', 'beforeAd', 'afterAd', 'adViewed', 'adBreakDone viewed',
            'adBreak reward continue'] },
  { outcome: 'dismissed', offer: offered, success: false,
    calls: ['showAdFn', 'beforeAd', 'adDismissed', 'afterAd', 'adBreakDone dismissed',
            'adBreak reward continue'] },
  { outcome: 'not-ready', offer: noVideo, status: /Rewarded video \d+: breakStatus notReady/ },
  { outcome: 'capped', offer: noVideo, status: /Rewarded video \d+: breakStatus frequencyCapped/ },
  // The start-up's video is still on its way when the time is up; the check asks again.
  { outcome: 'slow', offer: noVideo, status: /Rewarded video 1: breakStatus other/ },
];

describe('the continue with each outcome of the ad network', { concurrency: 3 }, () => {
  for (const c of outcomes) {
    it(`${c.outcome}${c.music === false ? ', music off' : ''}`, async () => {
      const { context, page } = await open(`?seed=3&test-ads=${c.outcome}`, { music: c.music !== false });
      try {
        const atOffer = await toTheOffer(page);
        // No advert before the first round ends, nor before the player asks for it.
        assert.ok(!(await adCalls(page)).includes('beforeAd'));
        assert.equal(await shows(page, 'WatchButton'), c.offer.watch);
        assert.equal(await shows(page, 'VideoNotReady'), c.offer.noVideo);
        assert.equal(await shows(page, 'BackLabel'), c.offer.noVideo);
        const musicBefore = (await sound(page)).musicMuted;
        assert.equal(musicBefore, c.music === false);

        if (!c.offer.watch) {
          // The declined path: the round ends as it would have, and nothing was shown.
          await touch(page, 'DeclineButton');
          await until(page, menuReady, 'the menu', 10000);
          assert.equal(successes(page), 0);
          assert.ok(said(page, c.status), JSON.stringify(page.messages.map((m) => m.text)));
          assert.ok(!(await adCalls(page)).includes('beforeAd'));
          assert.deepEqual(errors(page), []);
          return;
        }

        await touch(page, 'WatchButton');
        await page.waitForSelector('#notice:not([hidden])', { timeout: 5000 });
        // While the video plays the game stands still and is silent.
        const during = await round(page);
        assert.equal((await sound(page)).paused, true);
        await page.waitForTimeout(400);
        assert.equal((await round(page)).remainingTime, during.remainingTime);
        assert.equal(during.clockRunning, false);
        await page.waitForSelector('#notice', { state: 'hidden', timeout: 10000 });

        if (c.success) {
          const s = await until(page, (s) => s.round.clockRunning === true && s.round.popup.state === 'hidden',
                                'the round to go on', 5000);
          assert.ok(s.round.remainingTime > atOffer.round.remainingTime + 9, `${s.round.remainingTime} s left`);
          assert.equal(s.round.canWatch, false);
        } else {
          await page.waitForTimeout(1500);
          const s = await round(page);
          assert.equal(s.clockRunning, false);
          assert.equal(s.remainingTime, atOffer.round.remainingTime);
          assert.equal(s.popup.state, 'shown');
        }
        await page.waitForTimeout(1000);
        assert.equal(successes(page), c.success ? 1 : 0);
        // The sound comes back; the music only where the player has it on.
        assert.deepEqual(await sound(page), { paused: false, musicMuted: c.music === false });
        if (c.calls) {
          const calls = await adCalls(page);
          const from = calls.indexOf(c.calls[0]);
          assert.deepEqual(calls.slice(from, from + c.calls.length), c.calls);
        }
        assert.deepEqual(errors(page), []);
      } finally {
        await context.close();
      }
    });
  }
});

it('the music switch is passed on to the ad network', async () => {
  const { context, page } = await open('?test-ads');
  await until(page, menuReady, 'the menu');
  await touch(page, 'MusicButton');
  await page.waitForFunction(() => window.testAds.calls.includes('adConfig sound=off'), null, { timeout: 5000 });
  await touch(page, 'MusicButton');
  await page.waitForFunction(() => window.testAds.calls.slice(-1)[0] === 'adConfig sound=on', null, { timeout: 5000 });
  await context.close();
});

it('with a client set and the ad script blocked, the offer says there is no video and the game goes on', async () => {
  const asked = [];
  const { context, page } = await open('?seed=3&no-offline', {
    route: async (context) => {
      await context.route(/googlesyndication\.com/, (r) => {
        asked.push(r.request().url());
        return r.abort('blockedbyclient');
      });
      // The build's settings with a client, as a publisher sets them.
      await context.route(/\/data\.json$/, async (r) => {
        const response = await r.fetch();
        const data = await response.json();
        const config = JSON.parse(data['/assets/config.json']);
        config['ads.web.client'] = 'ca-pub-0123456789012345';
        data['/assets/config.json'] = JSON.stringify(config);
        await r.fulfill({ response, json: data });
      });
    },
  });
  try {
    await toTheOffer(page);
    assert.deepEqual(asked, ['https://pagead2.googlesyndication.com/pagead/js/adsbygoogle.js?client=ca-pub-0123456789012345']);
    const tag = await page.evaluate(() => {
      const s = document.querySelector('script[data-ad-client]');
      return { client: s.getAttribute('data-ad-client'), test: s.getAttribute('data-adbreak-test') };
    });
    assert.deepEqual(tag, { client: 'ca-pub-0123456789012345', test: null });
    assert.equal(await shows(page, 'WatchButton'), false);
    assert.equal(await shows(page, 'VideoNotReady'), true);
    await touch(page, 'DeclineButton');
    await until(page, menuReady, 'the menu', 10000);
    assert.ok(said(page, /the ad script did not load/));
    // The browser's own line on the blocked request is the only error.
    assert.deepEqual(errors(page).filter((m) => !/ERR_BLOCKED_BY_CLIENT/.test(m.text)), []);
  } finally {
    await context.close();
  }
});
