// The page side of the web backend: the canvas the draw lists are painted on, the game's font,
// its sounds through WebAudio, the ad network, the page's storage, links, and the page's own
// events (presses, resizes, hiding). Linked in front of the game's code (emscripten --pre-js); the game calls
// it through library_tiledrift.js and is called back through its exported td_web_* functions.
//
// Index
//   canvas  - backing store at the device pixel ratio, draw of a packed list, tinted sprites
//   fonts   - the shipped faces, loaded before the game starts, and their widths
//   audio   - WebAudio: buffers, buses, voices; unlocked by the first gesture
//   ads     - rewarded videos from an ad network (one file per network, ads/*.js)
//   storage, links, crash message (localStorage, and IndexedDB for the best score)
//   input   - the one press, hiding and showing, resizes

var TD = (function () {
  'use strict';
  var page = typeof document !== 'undefined';
  var search = page ? new URLSearchParams(location.search) : new Map();

  // ---- canvas ------------------------------------------------------------------------------

  var canvas = {
    element: page ? document.getElementById('game') : null,
    context: null,
    // By sprite index: {image, ready, failed, tints, largest, missed} (see tint).
    images: [],
    kept: [],         // [entry, key, rgb] of every tinted copy, oldest first
    maxTinted: 400,
    lists: 0,         // lists drawn so far
    approximate: 0,   // sprites of the last list drawn from a copy of another size
    chars: [],        // by codepoint: its string

    early: new Map(), // file -> entry, of the pictures the page preloads (see startEarly)

    sprite: function (index, file) {
      var entry = canvas.early.get(file) || canvas.load(file);
      canvas.early.delete(file);
      canvas.images[index] = entry;
    },

    load: function (file) {
      var entry = { image: new Image(), ready: false, failed: false,
                    tints: new Map(), largest: new Map(), missed: new Map() };
      entry.image.decoding = 'async';
      entry.image.onload = function () {
        // Decoded away from the frame that first draws it, where the browser can.
        var decoded = entry.image.decode ? entry.image.decode() : Promise.resolve();
        decoded.catch(function () {}).then(function () {
          entry.ready = true;
          game('_td_web_invalidate');
          wake();
        });
      };
      var png = 'assets/' + file;
      entry.image.onerror = function () {
        // The WebP copy first; the PNG where the browser has no WebP.
        if (entry.image.src.slice(-5) === '.webp') {
          entry.image.src = png;
          return;
        }
        entry.failed = true;
        console.error('Tiledrift: cannot load the picture ' + file);
      };
      entry.image.src = png.replace(/\.png$/, '.webp');
      return entry;
    },

    // The first screen's pictures, which the page's head preloads, are decoded while the code
    // is still compiling, before the game asks for them.
    startEarly: function () {
      var links = document.querySelectorAll('link[rel="preload"][as="image"]');
      for (var i = 0; i < links.length; ++i) {
        var href = links[i].getAttribute('href') || '';
        if (!/^assets\/.*\.webp$/.test(href)) continue;
        var file = href.slice(7).replace(/\.webp$/, '.png');
        if (!canvas.early.has(file)) canvas.early.set(file, canvas.load(file));
      }
    },

    // Follows the element's CSS size at the device pixel ratio; true when it changed.
    fit: function () {
      var ratio = window.devicePixelRatio || 1;
      var w = Math.max(1, Math.round(window.innerWidth * ratio));
      var h = Math.max(1, Math.round(window.innerHeight * ratio));
      var e = canvas.element;
      e.style.width = window.innerWidth + 'px';
      e.style.height = window.innerHeight + 'px';
      if (e.width === w && e.height === h) return false;
      e.width = w;
      e.height = h;
      canvas.context = null;
      return true;
    },

    // Desynchronized: the browser shows the canvas without taking a copy of the whole of it
    // each frame, which costs more than drawing what changed (a frame's drawing reaches the
    // screen as one, when the browser flushes it at the end of the frame's task).
    ctx: function () {
      if (!canvas.context) {
        canvas.context = canvas.element.getContext('2d', { alpha: false, desynchronized: true });
        canvas.context.imageSmoothingQuality = 'high';
      }
      return canvas.context;
    },

    // The sprite tinted (r, g, b: 0-255) and resampled at w x h (at most 4096), made once and
    // kept. Making one costs a millisecond or more, too much for each size of a tween: a size
    // not met in the last list is answered with the largest copy of that tint instead, and
    // made if the next list asks for it again.
    tint: function (entry, r, g, b, w, h) {
      var rgb = (r << 16) | (g << 8) | b;
      var key = (rgb * 8192 + w) * 8192 + h;
      var made = entry.tints.get(key);
      if (made) return made;
      // A pixel more or less is what a size between two whole pixels gets anyway (a tile
      // that moves is 162.5 pixels wide).
      for (var dw = -1; dw <= 1; ++dw)
        for (var dh = -1; dh <= 1; ++dh)
          if ((made = entry.tints.get(key + dw * 8192 + dh))) return made;
      var largest = entry.largest.get(rgb);
      if (largest && entry.missed.get(key) !== canvas.lists - 1) {
        if (entry.missed.size > 500) entry.missed.clear();
        entry.missed.set(key, canvas.lists);
        return largest;
      }
      entry.missed.delete(key);
      var image = entry.image;
      var c = blank(w, h);
      c.imageSmoothingQuality = 'high';
      c.drawImage(image, 0, 0, w, h);
      if (rgb !== 0xffffff) {
        c.globalCompositeOperation = 'multiply';
        c.fillStyle = hex(rgb);
        c.fillRect(0, 0, w, h);
        c.globalCompositeOperation = 'destination-in';
        c.drawImage(image, 0, 0, w, h);
      }
      made = still(c.canvas);
      if (canvas.kept.length >= canvas.maxTinted) {
        var old = canvas.kept.shift();
        var gone = old[0].tints.get(old[1]);
        old[0].tints.delete(old[1]);
        if (old[0].largest.get(old[2]) === gone) old[0].largest.delete(old[2]);
      }
      canvas.kept.push([entry, key, rgb]);
      entry.tints.set(key, made);
      if (!largest || w * h > largest.width * largest.height) entry.largest.set(rgb, made);
      return made;
    },

    // Paints a packed draw list (see backends/web/DrawPacking.h). Answers 0 when a picture
    // it shows has not arrived yet, 2 when one was shown from a copy of another size (see
    // tint: the list is to be drawn again), else 1. With areas (x, y, w, h each, in canvas
    // pixels; count of them), only those are painted, each from the background up: the
    // canvas keeps the rest of the last frame.
    draw: function (f, at, items, areas, count) {
      var ctx = canvas.ctx();
      var e = canvas.element;
      var state = { complete: true, again: 0 };
      canvas.lists++;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      var tx = f[at + 4], ty = f[at + 5], tw = f[at + 6], th = f[at + 7];
      var background = hex(colour(f, at));
      if (!areas) {
        ctx.fillStyle = '#000';
        ctx.fillRect(0, 0, e.width, e.height);
        ctx.fillStyle = background;
        ctx.fillRect(tx, ty, tw, th);
        ctx.save();
        ctx.beginPath();
        ctx.rect(tx, ty, tw, th);
        ctx.clip();
        canvas.paint(ctx, f, at, items, null, state);
        ctx.restore();
      } else {
        for (var a = 0; a < count; ++a) {
          var box = [areas[4 * a], areas[4 * a + 1], areas[4 * a + 2], areas[4 * a + 3]];
          ctx.save();
          ctx.beginPath();
          ctx.rect(box[0], box[1], box[2], box[3]);
          ctx.clip();
          ctx.globalAlpha = 1;
          ctx.fillStyle = background;
          ctx.fillRect(box[0], box[1], box[2], box[3]);
          canvas.paint(ctx, f, at, items, box, state);
          ctx.restore();
        }
      }
      canvas.approximate = state.again;
      return !state.complete ? 0 : state.again ? 2 : 1;
    },

    // The items of a packed list, or those that reach into box ([x, y, w, h]) when given.
    paint: function (ctx, f, at, items, box, state) {
      // The context's state as last set: set again only when it changes.
      var alphaNow = -1, fillNow = -1, fontPx = -1, fontBold = -1;
      var p = at + 8;
      for (var i = 0; i < items; ++i, p += 24) {
        var alpha = f[p + 20];
        if (alpha <= 0) continue;
        if (alpha > 1) alpha = 1;
        var kind = f[p];
        if (box) {
          // The corners' box; a glyph's ink may reach past its layout box, by a part of it.
          var x0 = Math.min(f[p + 1], f[p + 3], f[p + 5], f[p + 7]);
          var x1 = Math.max(f[p + 1], f[p + 3], f[p + 5], f[p + 7]);
          var y0 = Math.min(f[p + 2], f[p + 4], f[p + 6], f[p + 8]);
          var y1 = Math.max(f[p + 2], f[p + 4], f[p + 6], f[p + 8]);
          var m = kind === 2 ? glyphMargin * Math.max(x1 - x0, y1 - y0) + 1 : 1;
          if (x1 + m <= box[0] || x0 - m >= box[0] + box[2] || y1 + m <= box[1] ||
              y0 - m >= box[1] + box[3])
            continue;
        }
        // Corners: bottom-left, bottom-right, top-right, top-left; a and b are the top and
        // the left edge.
        var blx = f[p + 1], bly = f[p + 2];
        var tlx = f[p + 7], tly = f[p + 8];
        var ax = f[p + 5] - tlx, ay = f[p + 6] - tly;
        var bx = blx - tlx, by = bly - tly;
        if (kind === 0) { // a tinted sprite
          var entry = canvas.images[f[p + 21]];
          if (!entry || !entry.ready) {
            if (!entry || !entry.failed) state.complete = false;
            continue;
          }
          // Texture coordinates: the shown part (a fill crops from the right).
          var u0 = Math.min(f[p + 9], f[p + 11], f[p + 13], f[p + 15]);
          var u1 = Math.max(f[p + 9], f[p + 11], f[p + 13], f[p + 15]);
          var v0 = Math.min(f[p + 10], f[p + 12], f[p + 14], f[p + 16]);
          var v1 = Math.max(f[p + 10], f[p + 12], f[p + 14], f[p + 16]);
          var du = u1 - u0, dv = v1 - v0;
          if (du <= 0 || dv <= 0) continue;
          var shownW = Math.sqrt(ax * ax + ay * ay), shownH = Math.sqrt(bx * bx + by * by);
          // The whole picture at the size it is shown, of which the part is copied.
          var fullW = Math.max(1, Math.round(shownW / du)), fullH = Math.max(1, Math.round(shownH / dv));
          if (fullW > 4096 || fullH > 4096) continue;
          var made = canvas.tint(entry, byte(f[p + 17]), byte(f[p + 18]), byte(f[p + 19]), fullW, fullH);
          var mw = made.width, mh = made.height;
          if (mw - fullW > 1 || fullW - mw > 1 || mh - fullH > 1 || fullH - mh > 1) ++state.again;
          var sx = u0 * mw, sy = v0 * mh, sw = du * mw, sh = dv * mh;
          if (alpha !== alphaNow) ctx.globalAlpha = alphaNow = alpha;
          ctx.setTransform(ax / sw, ay / sw, bx / sh, by / sh, tlx, tly);
          ctx.drawImage(made, sx, sy, sw, sh, 0, 0, sw, sh);
        } else if (kind === 1) { // a rectangle of colour
          var fill = colour(f, p + 17);
          if (fill !== fillNow) ctx.fillStyle = hex(fillNow = fill);
          if (alpha !== alphaNow) ctx.globalAlpha = alphaNow = alpha;
          ctx.setTransform(ax, ay, bx, by, tlx, tly);
          ctx.fillRect(0, 0, 1, 1);
        } else if (kind === 2) { // one character of a text run
          var px = f[p + 22], bold = f[p + 23];
          if (px <= 0) continue;
          var ux = f[p + 3] - blx, uy = f[p + 4] - bly, ul = Math.hypot(ux, uy) || 1;
          var vx = bx, vy = by, vl = Math.hypot(vx, vy) || 1;
          // The box's height is ascent plus descent at the shown size; the baseline is the
          // descent above its bottom.
          var scale = vl / (px * (fonts.ascent + fonts.descent) / 100);
          var down = px * fonts.descent / 100 * scale;
          var ink = colour(f, p + 17), cp = f[p + 21];
          if (alpha !== alphaNow) ctx.globalAlpha = alphaNow = alpha;
          if (px !== fontPx || bold !== fontBold) {
            ctx.font = (bold ? 'bold ' : '') + px.toFixed(2) + 'px TiledriftSans';
            fontPx = px;
            fontBold = bold;
          }
          if (ink !== fillNow) ctx.fillStyle = hex(fillNow = ink);
          ctx.setTransform(ux / ul * scale, uy / ul * scale, vx / vl * scale, vy / vl * scale,
                           blx - vx / vl * down, bly - vy / vl * down);
          ctx.fillText(canvas.chars[cp] || (canvas.chars[cp] = String.fromCodePoint(cp)), 0, 0);
        }
      }
    },
  };

  // A context to make a picture on, off the page, and the picture it holds, made still: the
  // browser draws a still picture (an ImageBitmap) faster than a canvas, whose pixels it takes
  // again each time, as they might have changed.
  function blank(w, h) {
    var c = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(w, h).getContext('2d') : null;
    if (!c) {
      var paper = document.createElement('canvas');
      paper.width = w;
      paper.height = h;
      c = paper.getContext('2d');
    }
    return c;
  }
  function still(paper) {
    return paper.transferToImageBitmap ? paper.transferToImageBitmap() : paper;
  }

  // Calls into the game, once its code is running (events can come before).
  function game(name) {
    if (typeof runtimeInitialized === 'undefined' || !runtimeInitialized || !Module[name]) return;
    return Module[name].apply(null, Array.prototype.slice.call(arguments, 1));
  }

  // How far past its layout box a glyph's ink may reach, as a part of the box's larger side.
  var glyphMargin = 0.25;

  function byte(v) { return v <= 0 ? 0 : v >= 1 ? 255 : Math.round(v * 255); }
  // A colour of the list (three floats from p) as one number, and that number as CSS.
  function colour(f, p) { return (byte(f[p]) << 16) | (byte(f[p + 1]) << 8) | byte(f[p + 2]); }
  function hex(c) { return '#' + (0x1000000 + c).toString(16).slice(1); }

  // ---- fonts -------------------------------------------------------------------------------

  var fonts = {
    ascent: 92.8, descent: 23.6, // DejaVu Sans, of 100 px, until measured
    widths: [new Map(), new Map()],
    scratch: null,
    files: [['fonts/DejaVuSans-Bold.woff2', 'bold'], ['fonts/DejaVuSans.woff2', 'normal']],

    load: function () {
      if (!page || typeof FontFace === 'undefined') return Promise.resolve();
      return Promise.all(fonts.files.map(function (f) {
        var face = new FontFace('TiledriftSans', 'url(' + f[0] + ')', { weight: f[1] });
        document.fonts.add(face);
        return face.load();
      })).then(function () {
        var c = fonts.context();
        c.font = 'bold 100px TiledriftSans';
        var m = c.measureText('Hg');
        if (m.fontBoundingBoxAscent > 0) {
          fonts.ascent = m.fontBoundingBoxAscent;
          fonts.descent = m.fontBoundingBoxDescent;
        }
      }, function (error) {
        console.error('Tiledrift: cannot load the font (' + error + ')');
      });
    },
    context: function () {
      if (!fonts.scratch) fonts.scratch = document.createElement('canvas').getContext('2d');
      return fonts.scratch;
    },
    advance: function (codepoint, bold) {
      var c = fonts.context();
      c.font = (bold ? 'bold ' : '') + '100px TiledriftSans';
      return c.measureText(String.fromCodePoint(codepoint)).width;
    },
  };

  // ---- audio -------------------------------------------------------------------------------

  // The context is made at the first gesture (making one costs tens of milliseconds, and it
  // could not sound before anyway), and is suspended while nothing can be heard: a running
  // context keeps the audio thread busy even when all it plays is silence.
  var audio = {
    context: null,
    made: null,     // a promise of the context, settled at the first gesture
    buses: [],      // gain nodes by bus index
    busMuted: [],
    buffers: {},    // file -> AudioBuffer (null while loading)
    voices: [],     // {group, file, source, gain, loop, started}
    unlocked: false,
    paused: false,
    extension: null,
    quiet: null,    // the timer that suspends the context once nothing sounds
    quietMs: 1500,  // a pause between two sounds shorter than this keeps the context running

    // Ogg Opus where the browser plays it, else AAC: 'opus' or 'm4a'. A browser that claims
    // Opus and then cannot decode it gets AAC from then on.
    format: function () {
      if (audio.extension === null) {
        var probe = page ? document.createElement('audio') : null;
        audio.extension = probe && probe.canPlayType && probe.canPlayType('audio/ogg; codecs="opus"')
          ? 'opus' : 'm4a';
      }
      return audio.extension;
    },
    url: function (file, format) {
      return 'assets/' + file.replace(/\.ogg$/, '.' + (format || audio.format()));
    },
    ctx: function () { return audio.context; },
    contextMade: function () {
      if (!audio.made) {
        audio.made = new Promise(function (resolve) { audio.resolveMade = resolve; });
      }
      return audio.made;
    },
    make: function () {
      if (!audio.context) {
        var Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return null;
        audio.context = new Context();
        audio.contextMade();
        audio.resolveMade(audio.context);
      }
      return audio.context;
    },
    bus: function (index) {
      var ctx = audio.context;
      if (!audio.buses[index]) {
        var gain = ctx.createGain();
        gain.gain.value = audio.busMuted[index] ? 0 : 1;
        gain.connect(ctx.destination);
        audio.buses[index] = gain;
      }
      return audio.buses[index];
    },
    // The file's bytes now, decoded once there is a context.
    fetchAndDecode: function (file, format) {
      var bytes = fetch(audio.url(file, format)).then(function (response) {
        if (!response.ok) throw new Error('HTTP ' + response.status);
        return response.arrayBuffer();
      });
      return Promise.all([bytes, audio.contextMade()]).then(function (both) {
        // The callback form: older Safari has no promise from decodeAudioData.
        return new Promise(function (resolve, reject) { both[1].decodeAudioData(both[0], resolve, reject); });
      });
    },
    load: function (file, music) {
      if (!page || audio.buffers[file] !== undefined) return;
      if (!window.AudioContext && !window.webkitAudioContext) return;
      audio.buffers[file] = null;
      var format = audio.format();
      audio.fetchAndDecode(file, format).catch(function (error) {
        if (format !== 'opus' || !(error instanceof DOMException)) throw error;
        audio.extension = 'm4a';
        return audio.fetchAndDecode(file, 'm4a');
      }).then(function (buffer) {
        audio.buffers[file] = buffer;
        audio.voices.forEach(function (v) { if (v.file === file && !v.source) audio.start(v); });
      }).catch(function (error) {
        console.warn('Tiledrift: cannot load the sound ' + file + ' (' + (error && error.message || error) + ')');
      });
    },
    play: function (file, volume, pitch, loop, bus, group, single) {
      // The music: one loop at a time, never restarted by a second request.
      if (single && audio.voices.some(function (v) { return v.group === group && v.file === file; }))
        return;
      // An effect is of its moment: one asked for while no sound can be heard is dropped.
      if (!loop && (!audio.unlocked || audio.paused || !audio.context)) return;
      var voice = { group: group, file: file, volume: volume, pitch: pitch, loop: !!loop, bus: bus, source: null };
      audio.voices.push(voice);
      if (audio.buffers[file]) audio.start(voice);
      else if (audio.buffers[file] === undefined) audio.load(file, loop);
      else if (!loop) audio.remove(voice);
    },
    start: function (voice) {
      var ctx = audio.context;
      if (!ctx) return; // a loop asked for before the first gesture starts at it
      var source = ctx.createBufferSource();
      source.buffer = audio.buffers[voice.file];
      source.loop = voice.loop;
      source.playbackRate.value = voice.pitch > 0 ? voice.pitch : 1;
      var gain = ctx.createGain();
      gain.gain.value = voice.volume;
      source.connect(gain);
      gain.connect(audio.bus(voice.bus));
      source.onended = function () { audio.remove(voice); };
      voice.source = source;
      source.start();
      audio.settle();
    },
    remove: function (voice) {
      var i = audio.voices.indexOf(voice);
      if (i >= 0) audio.voices.splice(i, 1);
      audio.settle();
    },
    stopGroup: function (group) {
      audio.voices.slice().forEach(function (v) {
        if (v.group !== group) return;
        if (v.source) {
          v.source.onended = null;
          try { v.source.stop(); } catch (e) { /* not started */ }
        }
        audio.remove(v);
      });
    },
    setBus: function (index, muted) {
      audio.busMuted[index] = !!muted;
      if (audio.buses[index]) audio.buses[index].gain.value = muted ? 0 : 1;
      audio.settle();
    },
    pause: function (paused) {
      audio.paused = !!paused;
      audio.settle();
    },
    // Something playing on a bus that is not muted.
    audible: function () {
      return audio.voices.some(function (v) { return v.source && !audio.busMuted[v.bus]; });
    },
    // Runs the context while something can be heard; suspends it when the page is hidden, and
    // a moment after the last sound, so that a quick run of effects does not stop and start it.
    settle: function () {
      var ctx = audio.context;
      if (!ctx || !audio.unlocked) return;
      if (!audio.paused && audio.audible()) {
        if (audio.quiet !== null) {
          clearTimeout(audio.quiet);
          audio.quiet = null;
        }
        if (ctx.state !== 'running') ctx.resume();
        return;
      }
      if (audio.paused) {
        if (audio.quiet !== null) clearTimeout(audio.quiet);
        audio.quiet = null;
        if (ctx.state === 'running') ctx.suspend();
        return;
      }
      if (audio.quiet !== null || ctx.state !== 'running') return;
      audio.quiet = setTimeout(function () {
        audio.quiet = null;
        if (!audio.audible() && ctx.state === 'running') ctx.suspend();
      }, audio.quietMs);
    },
    // Called in a user gesture: the only moment a browser lets sound start.
    unlock: function () {
      if (audio.paused) return;
      var ctx = audio.make();
      if (!ctx) return;
      if (!audio.unlocked) {
        // iOS wakes its audio only once something plays inside the gesture.
        var silence = ctx.createBufferSource();
        silence.buffer = ctx.createBuffer(1, 1, 22050);
        silence.connect(ctx.destination);
        silence.start(0);
        audio.unlocked = true;
        // The loops asked for before: their buffers decode now, or are ready.
        audio.voices.forEach(function (v) { if (!v.source && audio.buffers[v.file]) audio.start(v); });
      }
      if (ctx.state !== 'running') ctx.resume();
      audio.settle();
    },
  };

  // ---- ads ---------------------------------------------------------------------------------

  // Rewarded videos from an ad network. Each network is one file (ads/*.js, linked in after
  // this one) that registers itself as TD.ads.networks[name] = {
  //   begin(options)         load the network's script and configure it; options: client,
  //                          test (test adverts only), standIn (the page's stand-in script
  //                          instead of the network's, for ?test-ads), sound (true: on)
  //   sound(on)              the game's music was switched on or off
  //   request(name, events)  ask for a rewarded video and report its life through events:
  //                          loaded(show) once it can be shown (show() plays it), opened()
  //                          as it starts (the game pauses inside this call), rewarded(),
  //                          dismissed() (closed before the reward), closed(), and done(status)
  //                          as the last word, also when no video came; events.dropped() tells
  //                          that the game no longer wants it }
  // in whatever order the network has: the game's bridge (WebAds.h) keeps its own rules.
  var ads = {
    networks: {},
    network: null,
    live: new Set(),    // ids of the videos the game wants
    shows: new Map(),   // id -> the network's show function, until used

    begin: function (name, options) {
      var network = ads.networks[name];
      if (!network) {
        console.error('Tiledrift: no ad network "' + name + '" in this build; no videos');
        return;
      }
      ads.network = network;
      try { network.begin(options); } catch (error) {
        console.error('Tiledrift: the ad network "' + name + '" failed to start (' + error + ')');
        ads.network = null;
      }
    },
    sound: function (on) {
      if (ads.network) ads.network.sound(on);
    },
    request: function (id) {
      if (!ads.network) return;
      ads.live.add(id);
      // 1 loaded, 2 opened, 3 rewarded, 4 dismissed, 5 closed, 6 done (AdEvent)
      var report = function (kind, status) {
        var text = status === undefined || status === null ? '' : String(status).slice(0, 64);
        var size = lengthBytesUTF8(text) + 1, at = _malloc(size);
        stringToUTF8(text, at, size);
        try { game('_td_web_ad_event', id, kind, at); } finally { _free(at); }
        wake();
      };
      ads.network.request('continue', {
        loaded: function (show) {
          if (typeof show === 'function' && ads.live.has(id)) ads.shows.set(id, show);
          report(1);
        },
        opened: function () { report(2); },
        rewarded: function () { report(3); },
        dismissed: function () { report(4); },
        closed: function () { report(5); },
        done: function (status) {
          ads.shows.delete(id);
          report(6, status);
        },
        dropped: function () { return !ads.live.has(id); },
      });
    },
    show: function (id) {
      var show = ads.shows.get(id);
      ads.shows.delete(id);
      if (show) show();
    },
    drop: function (id) {
      ads.live.delete(id);
      ads.shows.delete(id);
    },
  };

  // ---- storage, links, crash message -------------------------------------------------------

  // localStorage. Values are copied and compared here, as the page's strings, so that a value
  // kept aside stays exactly as it was (the game sees them through UTF-8).
  var storage = {
    get: function (key) {
      try { return window.localStorage.getItem(key); } catch (e) { return null; }
    },
    set: function (key, value) {
      try { window.localStorage.setItem(key, value); return true; } catch (e) { return false; }
    },
    remove: function (key) {
      try { window.localStorage.removeItem(key); } catch (e) { /* nothing to remove then */ }
    },
    keys: function (prefix) {
      var out = [];
      try {
        for (var i = 0; i < window.localStorage.length; i++) {
          var key = window.localStorage.key(i);
          if (key !== null && key.lastIndexOf(prefix, 0) === 0) out.push(key);
        }
      } catch (e) { /* none readable */ }
      return out;
    },
    copy: function (from, to) {
      var value = storage.get(from);
      return value !== null && storage.set(to, value);
    },
    same: function (a, b) {
      var x = storage.get(a);
      return x !== null && x === storage.get(b);
    },
  };

  // IndexedDB, for what must survive the browser being killed: localStorage reaches the disk
  // seconds after a write, a 'strict' transaction before it completes. Read once before the
  // game starts; writes go through the cache and commit in the background, in order.
  var durable = {
    db: null,
    values: new Map(),
    commits: 0,   // transactions completed (for tests)
    failures: 0,
    available: function () { return durable.db !== null; },
    get: function (key) { return durable.values.has(key) ? durable.values.get(key) : null; },
    set: function (key, value) {
      if (!durable.db) return false;
      durable.values.set(key, value);
      try {
        var tx = durable.db.transaction('values', 'readwrite', { durability: 'strict' });
        tx.objectStore('values').put(value, key);
        tx.oncomplete = function () { durable.commits++; };
        tx.onerror = tx.onabort = function () {
          durable.failures++;
          console.warn('Tiledrift: the durable copy of ' + key + ' was not saved: ' + (tx.error && tx.error.name));
        };
        return true;
      } catch (e) {
        return false;
      }
    },
    // Resolves once the stored values are in the cache, or without them (no IndexedDB, a
    // refusal, or no answer within 3 s): the game then starts on localStorage alone.
    open: function () {
      return new Promise(function (resolve) {
        var done = false;
        var finish = function () { if (!done) { done = true; resolve(); } };
        setTimeout(finish, 3000);
        try {
          var request = indexedDB.open('tiledrift', 1);
          request.onupgradeneeded = function () { request.result.createObjectStore('values'); };
          request.onerror = request.onblocked = finish;
          request.onsuccess = function () {
            var db = request.result;
            var tx = db.transaction('values', 'readonly');
            var store = tx.objectStore('values');
            var cursor = store.openCursor();
            cursor.onsuccess = function () {
              var c = cursor.result;
              if (c) {
                if (typeof c.value === 'string') durable.values.set(String(c.key), c.value);
                c.continue();
              } else if (!done) {
                durable.db = db;
                finish();
              }
            };
            cursor.onerror = finish;
          };
        } catch (e) {
          finish();
        }
      });
    },
  };

  function openUrl(url) {
    // Only web addresses; a new tab that has no handle on this page.
    if (!/^https?:\/\//i.test(url)) {
      console.warn('Tiledrift: not opening ' + url + ': not a web address');
      return false;
    }
    // With noopener the browser answers null even for a tab it opened: no way to tell more.
    window.open(url, '_blank', 'noopener,noreferrer');
    return true;
  }

  var crashed = false;
  function crash(cause) {
    if (crashed) return;
    crashed = true;
    console.error('Tiledrift stopped: ' + cause);
    var box = page && document.getElementById('crash');
    if (box) box.hidden = false;
  }

  // The frame loop: one call into the game per animation frame; the game skips those its
  // frame-rate cap does not need. The browser stops animation frames of a hidden page.
  // stats: what the frames cost, for the measuring script (tests/web/measure.mjs).
  // While the game has no work (the menu at rest) the page sleeps until the next frame that
  // has, or until the player does something; the game counts the frames slept through.
  var stats = { calls: 0, advanced: 0, drawn: 0, ms: 0, drawnMs: 0, sleeps: 0 };
  var sleeping = null, running = false;
  function frame() {
    if (crashed) return;
    var start = performance.now();
    if (pads.connected) pads.poll();
    // Straight calls: the frames run only once the game does (see startFrames).
    var did = Module._td_web_frame(); // 0 skipped, 1 advanced, 2 advanced and drew
    var idle = did === 1 ? Module._td_web_idle_ms() : 0;
    var spent = performance.now() - start;
    stats.calls++;
    stats.ms += spent;
    if (did > 0) stats.advanced++;
    if (did === 2) {
      stats.drawn++;
      stats.drawnMs += spent;
    }
    // A connected controller is asked every frame: no sleeping then.
    if (idle > 100 && !pads.connected) {
      stats.sleeps++;
      sleeping = setTimeout(wake, idle - 40);
      return;
    }
    requestAnimationFrame(frame);
  }
  function wake() {
    if (sleeping === null) return;
    clearTimeout(sleeping);
    sleeping = null;
    requestAnimationFrame(frame);
  }
  function startFrames() {
    if (running) return;
    running = true;
    requestAnimationFrame(frame);
  }

  var firstPaint = null;
  function ready(complete) {
    if (complete && firstPaint === null) {
      firstPaint = performance.now();
      if (performance.mark) performance.mark('tiledrift-first-frame');
      var loading = document.getElementById('loading');
      if (loading) loading.hidden = true;
    }
  }

  // ---- input -------------------------------------------------------------------------------

  // The game's keys, by their numbers in the game (GameKey).
  var keys = {
    Previous: 5,
    byName: { ArrowUp: 0, ArrowDown: 1, ArrowLeft: 2, ArrowRight: 3, Tab: 4, Enter: 6, ' ': 6,
              Escape: 7, p: 8, P: 8 },
  };

  // Controllers through the Gamepad API, in its standard layout: the D-pad moves, A presses, B
  // backs out, Start pauses. They are asked once a frame, and only while one is connected.
  var pads = {
    buttons: [[12, 0], [13, 1], [14, 2], [15, 3], [0, 6], [1, 7], [9, 8]],
    connected: false,
    held: new Map(), // pad index -> the buttons down when last asked
    list: function () {
      var all = navigator.getGamepads ? navigator.getGamepads() : [];
      return Array.prototype.filter.call(all || [], function (pad) { return pad && pad.connected; });
    },
    changed: function () {
      pads.connected = pads.list().length > 0;
      if (!pads.connected) pads.held.clear();
      wake();
    },
    poll: function () {
      pads.list().forEach(function (pad) {
        var before = pads.held.get(pad.index) || [];
        var now = pads.buttons.map(function (b) {
          var button = pad.buttons[b[0]];
          return !!button && button.pressed;
        });
        now.forEach(function (down, i) {
          if (down && !before[i]) game('_td_web_key', pads.buttons[i][1]);
        });
        pads.held.set(pad.index, now);
      });
    },
  };

  function listen() {
    var e = canvas.element;
    e.addEventListener('pointerdown', function (event) {
      event.preventDefault();
      audio.unlock();
      wake();
      // Every pointer that goes down is a press, each finger's as well as the first one's.
      var box = e.getBoundingClientRect();
      game('_td_web_press', (event.clientX - box.left) * e.width / box.width,
           (event.clientY - box.top) * e.height / box.height);
    }, { passive: false });
    // No long-press menu, no selection, no double-tap zoom on the game.
    ['contextmenu', 'selectstart', 'dblclick', 'gesturestart'].forEach(function (name) {
      e.addEventListener(name, function (event) { event.preventDefault(); });
    });
    window.addEventListener('keydown', function (event) {
      audio.unlock();
      if (event.ctrlKey || event.altKey || event.metaKey) return;
      // Esc in fullscreen is the browser's own (it leaves fullscreen first).
      var key = event.key === 'Tab' && event.shiftKey ? keys.Previous : keys.byName[event.key];
      if (key === undefined) return;
      event.preventDefault(); // no scrolling, no moving the page's own focus
      // A held key repeats the moves only.
      if (event.repeat && key > keys.Previous) return;
      game('_td_web_key', key);
      wake();
    });
    window.addEventListener('gamepadconnected', pads.changed);
    window.addEventListener('gamepaddisconnected', pads.changed);

    var hidden = function (value) {
      game('_td_web_background', value ? 1 : 0);
      wake();
    };
    // A phone held sideways would shrink the portrait screen until its buttons are smaller than
    // a finger (44 CSS pixels): the page asks for it upright, and the game rests meanwhile as
    // when the page is hidden.
    var sideways = window.matchMedia &&
      window.matchMedia('(orientation: landscape) and (pointer: coarse) and (max-height: 540px)');
    var turn = document.getElementById('turn');
    var away = function () {
      var turned = !!(sideways && sideways.matches);
      if (turn) turn.hidden = !turned;
      hidden(document.hidden || turned);
    };
    document.addEventListener('visibilitychange', away);
    window.addEventListener('pagehide', function () {
      // The page is closing (or leaving for the history): what must outlive it is kept now.
      game('_td_web_quit');
      hidden(true);
    });
    window.addEventListener('pageshow', away);
    if (sideways && sideways.addEventListener) sideways.addEventListener('change', away);
    if (sideways && sideways.matches) away();

    var resized = function () {
      if (canvas.fit()) game('_td_web_invalidate');
      wake();
    };
    window.addEventListener('resize', resized);
    window.addEventListener('orientationchange', resized);
    if (window.matchMedia) {
      // A change of pixel ratio (zoom, a move to another screen) fires no resize everywhere.
      var watchRatio = function () {
        var query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
        var changed = function () {
          query.removeEventListener('change', changed);
          resized();
          watchRatio();
        };
        if (query.addEventListener) query.addEventListener('change', changed);
      };
      watchRatio();
    }
  }

  var designerData = null;

  if (page) {
    window.addEventListener('error', function (event) {
      crash(event.error && event.error.stack || event.message);
    });
    window.addEventListener('unhandledrejection', function (event) {
      crash(event.reason && event.reason.stack || event.reason);
    });
    Module.onAbort = function (what) { crash('abort: ' + what); };
    Module.print = function (text) { console.log(text); };
    Module.printErr = function (text) { console.warn(text); };
    Module.canvas = canvas.element;
    canvas.fit();
    canvas.startEarly();
    listen();
    // The game starts once its font is there: its first frame lays out text with it.
    Module.preRun = (Module.preRun || []).concat([function () {
      addRunDependency('tiledrift-fonts');
      fonts.load().then(function () { removeRunDependency('tiledrift-fonts'); });
    }]);
    // The durable copy of the best score is read before main, which reads both stores.
    var durableRead = durable.open();
    Module.preRun.push(function () {
      addRunDependency('tiledrift-durable');
      durableRead.then(function () { removeRunDependency('tiledrift-durable'); });
    });
    // Another tab of the game stored its preferences: this one takes in a higher best score.
    window.addEventListener('storage', function (event) {
      if (event.key === null || event.key === 'tiledrift.preferences') game('_td_web_storage_changed');
    });
    // The designer data, fetched while the code loads: the game's loader reads it in main.
    var fetched = fetch('data.json').then(function (response) {
      return response.ok ? response.text() : null;
    }, function () { return null; });
    Module.preRun.push(function () {
      addRunDependency('tiledrift-data');
      fetched.then(function (text) {
        designerData = text;
        removeRunDependency('tiledrift-data');
      });
    });
  }

  return {
    canvas: canvas, fonts: fonts, audio: audio, ads: ads, storage: storage, durable: durable,
    openUrl: openUrl, crash: crash, ready: ready, search: search, game: game, startFrames: startFrames,
    stats: stats, wake: wake,
    firstPaint: function () { return firstPaint; },
    // Once, for main: the page keeps no copy.
    takeDesignerData: function () {
      var text = designerData;
      designerData = null;
      return text;
    },
  };
})();
