// Google's Ad Placement API (adBreak and adConfig of the H5 games ads script, adsbygoogle.js)
// as an ad network of the page (TD.ads in runtime.js). Its callbacks are passed on as they come;
// the game's bridge (WebAds.h) turns them into the SDK's notifications.
TD.ads.networks.adplacement = (() => {
  'use strict';
  const script = 'https://pagead2.googlesyndication.com/pagead/js/adsbygoogle.js';
  // Until the API says it is ready, an adBreak would only end 'notReady': the asks wait for
  // it. A blocked script never gets ready, and the game then simply has no video.
  let ready = false, waiting = [];

  // The API's own way in: both calls are queued until its script takes the queue over.
  function push(options) {
    window.adsbygoogle = window.adsbygoogle || [];
    window.adsbygoogle.push(options);
  }

  return {
    begin(options) {
      window.adBreak = window.adConfig = push;
      const tag = document.createElement('script');
      tag.async = true;
      tag.crossOrigin = 'anonymous';
      tag.setAttribute('data-ad-client', options.client);
      if (options.test) tag.setAttribute('data-adbreak-test', 'on');
      tag.src = options.standIn ? 'test-ads.js'
                                : script + '?client=' + encodeURIComponent(options.client);
      tag.onerror = () => {
        console.warn('Tiledrift: the ad script did not load (blocked, or no network): ' +
                     'no videos on this visit');
      };
      document.head.appendChild(tag);
      push({
        preloadAdBreaks: 'on',
        sound: options.sound ? 'on' : 'off',
        onReady() {
          ready = true;
          waiting.splice(0).forEach((ask) => { ask(); });
        },
      });
    },
    sound(on) {
      push({ sound: on ? 'on' : 'off' });
    },
    request(name, events) {
      const ask = () => {
        if (events.dropped()) return;
        push({
          type: 'reward',
          name,
          beforeAd: events.opened,
          afterAd: events.closed,
          beforeReward: events.loaded,
          adDismissed: events.dismissed,
          adViewed: events.rewarded,
          adBreakDone(info) { events.done(info && info.breakStatus); },
        });
      };
      if (ready) {
        ask();
        return;
      }
      waiting = waiting.filter((w) => !w.dropped());
      ask.dropped = events.dropped;
      waiting.push(ask);
    },
  };
})();
