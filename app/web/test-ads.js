// The page's stand-in for the H5 games ads script (adsbygoogle.js), loaded instead of it with
// ?test-ads: it answers adConfig and adBreak in the API's documented order, with no network.
// A reward break: beforeReward(showAdFn) once a video is "loaded"; showAdFn() plays it:
// beforeAd, then adViewed or adDismissed, then afterAd; adBreakDone({breakStatus}) always
// comes last, also when no video came. The outcome is the flag's value:
//   ?test-ads, ?test-ads=viewed  the video plays for 2 s and is watched to its reward
//   ?test-ads=dismissed          the player closes it after 1 s
//   ?test-ads=not-ready          every break ends at once with 'notReady'
//   ?test-ads=capped             every break ends at once with 'frequencyCapped'
//   ?test-ads=slow               a video takes 20 s to load
//   ?test-ads=late-reward        the video closes (afterAd) and its reward comes 0.3 s later
// The video is the page's #notice; its button closes it early (adDismissed). One break is
// answered at a time: a new one ends a loaded break that was not shown ('ignored') or one
// still loading ('other'), and waits for one that plays. window.testAds.calls lists what the
// game asked and what it was told, in order, for the tests. A plain script, as the real one is:
// it reads its tag's attributes through document.currentScript, which a module does not have.
(() => {
  'use strict';
  const outcome = new URLSearchParams(location.search).get('test-ads') || 'viewed';
  const calls = [];
  let current = null; // {options, timer, state: 'loading'|'loaded'|'playing'}
  const queued = [];
  const playSeconds = outcome === 'dismissed' ? 1 : 2;

  const tag = document.currentScript;
  if (tag)
    calls.push('script data-ad-client=' + tag.getAttribute('data-ad-client') +
               ' data-adbreak-test=' + tag.getAttribute('data-adbreak-test'));

  function call(options, name, argument) {
    calls.push(name);
    if (typeof options[name] === 'function') options[name](argument);
  }

  function finish(status) {
    const b = current;
    current = null;
    clearTimeout(b.timer);
    clearInterval(b.ticker);
    notice(-1);
    calls.push('adBreakDone ' + status);
    if (typeof b.options.adBreakDone === 'function')
      b.options.adBreakDone({ breakType: 'reward', breakName: b.options.name, breakFormat: 'reward',
                              breakStatus: status });
    if (queued.length) start(queued.shift());
  }

  // The video on screen: the page's notice with a bar; progress < 0 hides it.
  function notice(progress) {
    const box = document.getElementById('notice');
    if (!box) return;
    box.hidden = progress < 0;
    if (progress < 0) return;
    // The words are the game's, as its desktop window shows them.
    const words = TD.game('_td_web_stand_in_advert', playSeconds * (1 - progress));
    const [title, what, countdown] = words ? UTF8ToString(words).split('\n') : [];
    box.querySelector('h2').textContent = title || '';
    box.querySelector('.what').textContent = what || '';
    box.querySelector('p').textContent = countdown || '';
    box.querySelector('.bar > div').style.width = Math.round(progress * 100) + '%';
  }

  function play(b) {
    b.state = 'playing';
    call(b.options, 'beforeAd');
    const started = performance.now();
    notice(0);
    b.ticker = setInterval(() => {
      notice(Math.min(1, (performance.now() - started) / (playSeconds * 1000)));
    }, 100);
    b.timer = setTimeout(() => {
      if (outcome === 'dismissed') {
        dismiss(b);
      } else if (outcome === 'late-reward') {
        clearInterval(b.ticker);
        notice(-1);
        call(b.options, 'afterAd');
        b.timer = setTimeout(() => {
          call(b.options, 'adViewed');
          finish('viewed');
        }, 300);
      } else {
        call(b.options, 'adViewed');
        call(b.options, 'afterAd');
        finish('viewed');
      }
    }, playSeconds * 1000);
  }

  function dismiss(b) {
    if (current !== b || b.state !== 'playing') return;
    call(b.options, 'adDismissed');
    call(b.options, 'afterAd');
    finish('dismissed');
  }

  function start(options) {
    const b = { options, state: 'loading', timer: null, ticker: null };
    current = b;
    calls.push('adBreak ' + options.type + ' ' + options.name);
    if (options.type !== 'reward') return finish('invalid');
    if (outcome === 'not-ready') return finish('notReady');
    if (outcome === 'capped') return finish('frequencyCapped');
    b.timer = setTimeout(() => {
      b.state = 'loaded';
      let used = false;
      call(options, 'beforeReward', function showAdFn() {
        calls.push('showAdFn');
        if (used || current !== b) return;
        used = true;
        clearTimeout(b.timer);
        play(b);
      });
    }, outcome === 'slow' ? 20000 : 100);
  }

  function adBreak(options) {
    if (!current) return start(options);
    if (current.state === 'playing') return queued.push(options);
    finish(current.state === 'loaded' ? 'ignored' : 'other');
    if (current) queued.push(options);
    else start(options);
  }

  function adConfig(options) {
    const said = Object.keys(options).filter((k) => typeof options[k] === 'string')
      .map((k) => k + '=' + options[k]);
    calls.push('adConfig ' + said.join(' '));
    if (typeof options.onReady === 'function') setTimeout(options.onReady, 50);
  }

  function handle(options) {
    if (options && options.type !== undefined) adBreak(options);
    else if (options) adConfig(options);
  }

  const close = document.getElementById('close-notice');
  if (close) close.addEventListener('click', () => { if (current) dismiss(current); });

  // The API's queue: what the page pushed before this script came, then each push as it comes.
  const early = Array.isArray(window.adsbygoogle) ? window.adsbygoogle : [];
  window.adsbygoogle = { push: handle, loaded: true };
  window.testAds = { outcome, calls };
  early.forEach(handle);
})();
