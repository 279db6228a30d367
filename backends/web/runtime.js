// The page side of the web backend: the canvas the draw lists are painted on, the game's font,
// its sounds through WebAudio, the ad network, the page's storage, links, and the page's own
// events (presses, resizes, hiding). Linked in front of the game's code (emscripten --pre-js); the
// game calls it through library_tiledrift.js and is called back through its exported td_web_*
// functions. A pre-js shares the scope of emscripten's own code (Module, the run dependencies,
// the heap), so it is a plain script, not a module; TD is the one name it adds to the page.
//
// Index
//   canvas  - backing store at the device pixel ratio, draw of a packed list, tinted sprites
//   language - the player's language, its table and its faces, chosen before the game starts
//   fonts   - the shipped faces, loaded before the game starts, and their widths
//   audio   - WebAudio: buffers, buses, voices; unlocked by the first gesture
//   ads     - rewarded videos from an ad network (one file per network, ads/*.js)
//   storage, links, crash message (localStorage, and IndexedDB for the best score)
//   input   - the one press, the game's keys and controllers, hiding and showing, resizes

// A property of the page's global object, not a lexical global: the page's other scripts, the
// tests and the console reach it as window.TD.
globalThis.TD = (() => {
  'use strict';
  const page = typeof document !== 'undefined';
  const search = page ? new URLSearchParams(location.search) : new Map();

  // ---- canvas ------------------------------------------------------------------------------

  // The packed draw list's layout: the places of its fields, in floats, as
  // backends/web/DrawLayout.h has them under the same names (a test compares every const k...
  // of this file with it).
  const kHeaderFloats = 8;
  const kClearColor = 0;
  const kTargetOrigin = 4;
  const kTargetSize = 6;
  const kItemFloats = 24;
  const kKind = 0;
  const kCorners = 1;
  const kUv = 9;
  const kColor = 17;
  const kAlpha = 20;
  const kWhat = 21;
  const kFontPixels = 22;
  const kBold = 23;
  const kSprite = 0;
  const kRect = 1;
  const kGlyph = 2;

  const canvas = {
    element: page ? document.getElementById('game') : null,
    context: null,
    // By sprite index: {image, ready, failed, tints, largest, missed} (see tint).
    images: [],
    kept: [],         // [entry, key, rgb] of every tinted copy, oldest first
    maxTinted: 400,
    lists: 0,         // lists drawn so far
    approximate: 0,   // sprites of the last list drawn from a copy of another size
    chars: [],        // by codepoint: its string

    early: new Map(), // file -> entry, of the first screen's pictures (see startEarly)

    sprite(index, file) {
      const entry = canvas.early.get(file) || canvas.load(file);
      canvas.early.delete(file);
      canvas.images[index] = entry;
    },

    load(file) {
      const entry = { image: new Image(), ready: false, failed: false,
                      tints: new Map(), largest: new Map(), missed: new Map() };
      entry.image.decoding = 'async';
      entry.image.onload = () => {
        // Decoded away from the frame that first draws it, where the browser can.
        const decoded = entry.image.decode ? entry.image.decode() : Promise.resolve();
        decoded.catch(() => {}).then(() => {
          entry.ready = true;
          game('_td_web_invalidate');
          wake();
        });
      };
      const png = 'assets/' + file;
      entry.image.onerror = () => {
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

    // The first screen's pictures, which the page's head names, are fetched and decoded while
    // the game starts, before it asks for them.
    startEarly() {
      const names = document.querySelector('meta[name="tiledrift-first-screen"]');
      for (const name of names ? (names.getAttribute('content') || '').split(' ') : []) {
        if (!/^assets\/.*\.png$/.test(name)) continue;
        const file = name.slice(7);
        if (!canvas.early.has(file)) canvas.early.set(file, canvas.load(file));
      }
    },

    // Follows the element's CSS size at the device pixel ratio; true when it changed.
    fit() {
      const ratio = window.devicePixelRatio || 1;
      const w = Math.max(1, Math.round(window.innerWidth * ratio));
      const h = Math.max(1, Math.round(window.innerHeight * ratio));
      const e = canvas.element;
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
    ctx() {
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
    tint(entry, r, g, b, w, h) {
      const rgb = (r << 16) | (g << 8) | b;
      const key = (rgb * 8192 + w) * 8192 + h;
      let made = entry.tints.get(key);
      if (made) return made;
      // A pixel more or less is what a size between two whole pixels gets anyway (a tile
      // that moves is 162.5 pixels wide).
      for (let dw = -1; dw <= 1; ++dw)
        for (let dh = -1; dh <= 1; ++dh)
          if ((made = entry.tints.get(key + dw * 8192 + dh))) return made;
      const largest = entry.largest.get(rgb);
      if (largest && entry.missed.get(key) !== canvas.lists - 1) {
        if (entry.missed.size > 500) entry.missed.clear();
        entry.missed.set(key, canvas.lists);
        return largest;
      }
      entry.missed.delete(key);
      const image = entry.image;
      const c = blank(w, h);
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
        const old = canvas.kept.shift();
        const gone = old[0].tints.get(old[1]);
        old[0].tints.delete(old[1]);
        if (old[0].largest.get(old[2]) === gone) old[0].largest.delete(old[2]);
      }
      canvas.kept.push([entry, key, rgb]);
      entry.tints.set(key, made);
      if (!largest || w * h > largest.width * largest.height) entry.largest.set(rgb, made);
      return made;
    },

    // Paints a packed draw list (see backends/web/DrawLayout.h). Answers 0 when a picture
    // it shows has not arrived yet, 2 when one was shown from a copy of another size (see
    // tint: the list is to be drawn again), else 1. With areas (x, y, w, h each, in canvas
    // pixels; count of them), only those are painted, each from the background up: the
    // canvas keeps the rest of the last frame.
    draw(f, at, items, areas, count) {
      const ctx = canvas.ctx();
      const e = canvas.element;
      const state = { complete: true, again: 0 };
      canvas.lists++;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      const tx = f[at + kTargetOrigin], ty = f[at + kTargetOrigin + 1];
      const tw = f[at + kTargetSize], th = f[at + kTargetSize + 1];
      const background = hex(colour(f, at + kClearColor));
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
        for (let a = 0; a < count; ++a) {
          const box = [areas[4 * a], areas[4 * a + 1], areas[4 * a + 2], areas[4 * a + 3]];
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
    paint(ctx, f, at, items, box, state) {
      // The context's state as last set: set again only when it changes.
      let alphaNow = -1, fillNow = -1, fontPx = -1, fontBold = -1;
      let p = at + kHeaderFloats;
      for (let i = 0; i < items; ++i, p += kItemFloats) {
        let alpha = f[p + kAlpha];
        if (alpha <= 0) continue;
        if (alpha > 1) alpha = 1;
        const kind = f[p + kKind];
        // Corners: bottom-left, bottom-right, top-right, top-left (x, y each).
        const c = p + kCorners;
        if (box) {
          // The corners' box; a glyph's ink may reach past its layout box, by a part of it.
          const x0 = Math.min(f[c], f[c + 2], f[c + 4], f[c + 6]);
          const x1 = Math.max(f[c], f[c + 2], f[c + 4], f[c + 6]);
          const y0 = Math.min(f[c + 1], f[c + 3], f[c + 5], f[c + 7]);
          const y1 = Math.max(f[c + 1], f[c + 3], f[c + 5], f[c + 7]);
          const m = kind === kGlyph ? glyphMargin * Math.max(x1 - x0, y1 - y0) + 1 : 1;
          if (x1 + m <= box[0] || x0 - m >= box[0] + box[2] || y1 + m <= box[1] ||
              y0 - m >= box[1] + box[3])
            continue;
        }
        // a and b are the top and the left edge.
        const blx = f[c], bly = f[c + 1];
        const tlx = f[c + 6], tly = f[c + 7];
        const ax = f[c + 4] - tlx, ay = f[c + 5] - tly;
        const bx = blx - tlx, by = bly - tly;
        if (kind === kSprite) { // a tinted sprite
          const entry = canvas.images[f[p + kWhat]];
          if (!entry || !entry.ready) {
            if (!entry || !entry.failed) state.complete = false;
            continue;
          }
          // Texture coordinates: the shown part (a fill crops from the right).
          const t = p + kUv;
          const u0 = Math.min(f[t], f[t + 2], f[t + 4], f[t + 6]);
          const u1 = Math.max(f[t], f[t + 2], f[t + 4], f[t + 6]);
          const v0 = Math.min(f[t + 1], f[t + 3], f[t + 5], f[t + 7]);
          const v1 = Math.max(f[t + 1], f[t + 3], f[t + 5], f[t + 7]);
          const du = u1 - u0, dv = v1 - v0;
          if (du <= 0 || dv <= 0) continue;
          const shownW = Math.sqrt(ax * ax + ay * ay), shownH = Math.sqrt(bx * bx + by * by);
          // The whole picture at the size it is shown, of which the part is copied.
          const fullW = Math.max(1, Math.round(shownW / du)), fullH = Math.max(1, Math.round(shownH / dv));
          if (fullW > 4096 || fullH > 4096) continue;
          const made = canvas.tint(entry, byte(f[p + kColor]), byte(f[p + kColor + 1]),
                                   byte(f[p + kColor + 2]), fullW, fullH);
          const mw = made.width, mh = made.height;
          if (mw - fullW > 1 || fullW - mw > 1 || mh - fullH > 1 || fullH - mh > 1) ++state.again;
          const sx = u0 * mw, sy = v0 * mh, sw = du * mw, sh = dv * mh;
          if (alpha !== alphaNow) ctx.globalAlpha = alphaNow = alpha;
          if (ay === 0 && bx === 0 && ax > 0 && by > 0 && Math.abs(ax - sw) <= 1 && Math.abs(by - sh) <= 1) {
            // Upright at the size it was made (give or take the pixel tint allows): copied on
            // whole pixels, which the browser does without resampling it again each frame.
            ctx.setTransform(1, 0, 0, 1, Math.round(tlx), Math.round(tly));
          } else {
            ctx.setTransform(ax / sw, ay / sw, bx / sh, by / sh, tlx, tly);
          }
          ctx.drawImage(made, sx, sy, sw, sh, 0, 0, sw, sh);
        } else if (kind === kRect) { // a rectangle of colour
          const fill = colour(f, p + kColor);
          if (fill !== fillNow) ctx.fillStyle = hex(fillNow = fill);
          if (alpha !== alphaNow) ctx.globalAlpha = alphaNow = alpha;
          ctx.setTransform(ax, ay, bx, by, tlx, tly);
          ctx.fillRect(0, 0, 1, 1);
        } else if (kind === kGlyph) { // one character of a text run
          const px = f[p + kFontPixels], bold = f[p + kBold];
          if (px <= 0) continue;
          const ux = f[c + 2] - blx, uy = f[c + 3] - bly, ul = Math.hypot(ux, uy) || 1;
          const vx = bx, vy = by, vl = Math.hypot(vx, vy) || 1;
          // The box's height is ascent plus descent at the shown size; the baseline is the
          // descent above its bottom.
          const scale = vl / (px * (fonts.ascent + fonts.descent) / 100);
          const down = px * fonts.descent / 100 * scale;
          const ink = colour(f, p + kColor), cp = f[p + kWhat];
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
    let c = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(w, h).getContext('2d') : null;
    if (!c) {
      const paper = document.createElement('canvas');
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
  function game(name, ...args) {
    if (typeof runtimeInitialized === 'undefined' || !runtimeInitialized || !Module[name]) return;
    return Module[name](...args);
  }

  // How far past its layout box a glyph's ink may reach, as a part of the box's larger side.
  const glyphMargin = 0.25;

  function byte(v) { return v <= 0 ? 0 : v >= 1 ? 255 : Math.round(v * 255); }
  // A colour of the list (three floats from p) as one number, and that number as CSS.
  function colour(f, p) { return (byte(f[p]) << 16) | (byte(f[p + 1]) << 8) | byte(f[p + 2]); }
  function hex(c) { return '#' + (0x1000000 + c).toString(16).slice(1); }

  // ---- language ----------------------------------------------------------------------------
  // Chosen before the code runs, so that its table (and for Japanese, Korean and Chinese its cut
  // of Noto Sans CJK) loads with the page: ?lang=CODE, else the choice kept in the preferences
  // ("Language", the code's letters as the bytes of a number), else the browser's languages.
  // A region the game lacks falls back to its language (pt-PT to pt_BR), then to English. As
  // ChooseLanguage in data/Catalogue.cpp, which the desktop uses.

  const language = (() => {
    const meta = page && document.querySelector('meta[name="tiledrift-languages"]');
    const have = meta ? meta.content.split(' ') : ['en'];
    const split = (code) => {
      const m = /^([A-Za-z]+)(?:[-_]([A-Za-z0-9]+))?/.exec(code || '');
      return m ? [m[1].toLowerCase(), (m[2] || '').toUpperCase()] : ['', ''];
    };
    const choose = (wanted) => {
      for (const want of wanted) {
        const [lang, region] = split(want);
        if (!lang) continue;
        const exact = region ? lang + '_' + region : lang;
        let same = '';
        for (const code of have) {
          const [haveLang, haveRegion] = split(code);
          if (haveLang !== lang) continue;
          if (code === exact) return code;
          if (!same || !haveRegion) same = code;
        }
        if (same) return same;
      }
      return 'en';
    };
    const stored = () => {
      let n = 0, code = '';
      try {
        n = JSON.parse(localStorage.getItem('tiledrift.preferences')).Language | 0;
      } catch (e) {
        return '';
      }
      for (let shift = 24; shift >= 0; shift -= 8) {
        const c = (n >>> shift) & 255;
        if (!c) break;
        code += String.fromCharCode(c);
      }
      if (!/^[A-Za-z]*$/.test(code)) return '';
      code = code.length === 4 ? code.slice(0, 2) + '_' + code.slice(2) : code;
      return have.includes(code) ? code : '';
    };
    const wanted = page ? [search.get('lang'), stored(), ...(navigator.languages || [navigator.language])] : [];
    const code = choose(wanted.filter(Boolean));
    let table = null;
    return {
      code,
      // The game's faces lack these scripts: the cut of Noto Sans CJK draws them.
      cjk: ['ja', 'ko', 'zh_CN'].includes(code),
      fetch() {
        if (code === 'en') return Promise.resolve();
        return fetch('lang/' + code + '.json')
          .then((response) => (response.ok ? response.text() : null), () => null)
          .then((text) => {
            if (text === null) console.warn('Tiledrift: the ' + code + ' texts cannot be fetched; the game is in English');
            table = text;
          });
      },
      // Once, for main.
      takeTable() {
        const text = table;
        table = null;
        return text;
      },
      // The page's own texts in the language, once the game has read them.
      show(texts) {
        document.documentElement.lang = code.replace('_', '-');
        [['crash-text', texts.crash], ['crash-reload', texts.reload], ['turn-text', texts.upright]]
          .forEach(([id, text]) => {
            const element = document.getElementById(id);
            if (element && text) element.textContent = text;
          });
        const description = document.querySelector('meta[name="description"]');
        if (description && texts.description) description.content = texts.description;
        const manifest = document.querySelector('link[rel="manifest"]');
        if (manifest && code !== 'en') manifest.href = 'manifest.' + code + '.webmanifest';
      },
    };
  })();

  // ---- fonts -------------------------------------------------------------------------------

  const fonts = {
    ascent: 92.8, descent: 23.6, // DejaVu Sans, of 100 px, until measured
    scratch: null,
    files: [['fonts/DejaVuSans-Bold.woff2', 'bold'], ['fonts/DejaVuSans.woff2', 'normal']],

    // Where the shipped faces have no letters, the language's cut of Noto Sans CJK draws them.
    cjkRange: 'U+2E80-9FFF, U+AC00-D7AF, U+F900-FAFF, U+FE30-FE4F, U+FF00-FFEF',

    load() {
      if (!page || typeof FontFace === 'undefined') return Promise.resolve();
      const files = fonts.files.slice();
      if (language.cjk) {
        files.push([`fonts/NotoSansCJK-${language.code}-Bold.woff2`, 'bold', fonts.cjkRange],
                   [`fonts/NotoSansCJK-${language.code}-Regular.woff2`, 'normal', fonts.cjkRange]);
      }
      return Promise.all(files.map(([file, weight, unicodeRange]) => {
        const face = new FontFace('TiledriftSans', 'url(' + file + ')',
                                  unicodeRange ? { weight, unicodeRange } : { weight });
        document.fonts.add(face);
        return face.load();
      })).then(() => {
        const c = fonts.context();
        c.font = 'bold 100px TiledriftSans';
        const m = c.measureText('Hg');
        if (m.fontBoundingBoxAscent > 0) {
          fonts.ascent = m.fontBoundingBoxAscent;
          fonts.descent = m.fontBoundingBoxDescent;
        }
      }, (error) => {
        console.error('Tiledrift: cannot load the font (' + error + ')');
      });
    },
    context() {
      if (!fonts.scratch) fonts.scratch = document.createElement('canvas').getContext('2d');
      return fonts.scratch;
    },
    advance(codepoint, bold) {
      const c = fonts.context();
      c.font = (bold ? 'bold ' : '') + '100px TiledriftSans';
      return c.measureText(String.fromCodePoint(codepoint)).width;
    },
  };

  // ---- audio -------------------------------------------------------------------------------

  // The context is made at the first gesture (making one costs tens of milliseconds, and it
  // could not sound before anyway), and is suspended while nothing can be heard: a running
  // context keeps the audio thread busy even when all it plays is silence.
  const audio = {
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
    format() {
      if (audio.extension === null) {
        const probe = page ? document.createElement('audio') : null;
        audio.extension = probe && probe.canPlayType && probe.canPlayType('audio/ogg; codecs="opus"')
          ? 'opus' : 'm4a';
      }
      return audio.extension;
    },
    url(file, format) {
      return 'assets/' + file.replace(/\.ogg$/, '.' + (format || audio.format()));
    },
    contextMade() {
      if (!audio.made) {
        audio.made = new Promise((resolve) => { audio.resolveMade = resolve; });
      }
      return audio.made;
    },
    make() {
      if (!audio.context) {
        const Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return null;
        audio.context = new Context();
        audio.contextMade();
        audio.resolveMade(audio.context);
      }
      return audio.context;
    },
    bus(index) {
      const ctx = audio.context;
      if (!audio.buses[index]) {
        const gain = ctx.createGain();
        gain.gain.value = audio.busMuted[index] ? 0 : 1;
        gain.connect(ctx.destination);
        audio.buses[index] = gain;
      }
      return audio.buses[index];
    },
    // The file's bytes now, decoded once there is a context.
    fetchAndDecode(file, format) {
      const bytes = fetch(audio.url(file, format)).then((response) => {
        if (!response.ok) throw new Error('HTTP ' + response.status);
        return response.arrayBuffer();
      });
      // The callback form: older Safari has no promise from decodeAudioData.
      return Promise.all([bytes, audio.contextMade()]).then(([data, context]) =>
        new Promise((resolve, reject) => { context.decodeAudioData(data, resolve, reject); }));
    },
    load(file) {
      if (!page || audio.buffers[file] !== undefined) return;
      if (!window.AudioContext && !window.webkitAudioContext) return;
      audio.buffers[file] = null;
      const format = audio.format();
      audio.fetchAndDecode(file, format).catch((error) => {
        if (format !== 'opus' || !(error instanceof DOMException)) throw error;
        audio.extension = 'm4a';
        return audio.fetchAndDecode(file, 'm4a');
      }).then((buffer) => {
        audio.buffers[file] = buffer;
        audio.voices.forEach((v) => { if (v.file === file && !v.source) audio.start(v); });
      }).catch((error) => {
        console.warn('Tiledrift: cannot load the sound ' + file + ' (' + (error && error.message || error) + ')');
      });
    },
    play(file, volume, pitch, loop, bus, group, single) {
      // The music: one loop at a time, never restarted by a second request.
      if (single && audio.voices.some((v) => v.group === group && v.file === file))
        return;
      // An effect is of its moment: one asked for while no sound can be heard is dropped.
      if (!loop && (!audio.unlocked || audio.paused || !audio.context)) return;
      const voice = { group, file, volume, pitch, loop: !!loop, bus, source: null };
      audio.voices.push(voice);
      if (audio.buffers[file]) audio.start(voice);
      else if (audio.buffers[file] === undefined) audio.load(file);
      else if (!loop) audio.remove(voice);
    },
    start(voice) {
      const ctx = audio.context;
      if (!ctx) return; // a loop asked for before the first gesture starts at it
      const source = ctx.createBufferSource();
      source.buffer = audio.buffers[voice.file];
      source.loop = voice.loop;
      source.playbackRate.value = voice.pitch > 0 ? voice.pitch : 1;
      const gain = ctx.createGain();
      gain.gain.value = voice.volume;
      source.connect(gain);
      gain.connect(audio.bus(voice.bus));
      source.onended = () => { audio.remove(voice); };
      voice.source = source;
      source.start();
      audio.settle();
    },
    remove(voice) {
      const i = audio.voices.indexOf(voice);
      if (i >= 0) audio.voices.splice(i, 1);
      audio.settle();
    },
    stopGroup(group) {
      audio.voices.slice().forEach((v) => {
        if (v.group !== group) return;
        if (v.source) {
          v.source.onended = null;
          try { v.source.stop(); } catch (e) { /* not started */ }
        }
        audio.remove(v);
      });
    },
    setBus(index, muted) {
      audio.busMuted[index] = !!muted;
      if (audio.buses[index]) audio.buses[index].gain.value = muted ? 0 : 1;
      audio.settle();
    },
    pause(paused) {
      audio.paused = !!paused;
      audio.settle();
    },
    // Something playing on a bus that is not muted.
    audible() {
      return audio.voices.some((v) => v.source && !audio.busMuted[v.bus]);
    },
    // Runs the context while something can be heard; suspends it when the page is hidden, and
    // a moment after the last sound, so that a quick run of effects does not stop and start it.
    settle() {
      const ctx = audio.context;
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
      audio.quiet = setTimeout(() => {
        audio.quiet = null;
        if (!audio.audible() && ctx.state === 'running') ctx.suspend();
      }, audio.quietMs);
    },
    // Called in a user gesture: the only moment a browser lets sound start.
    unlock() {
      if (audio.paused) return;
      const ctx = audio.make();
      if (!ctx) return;
      if (!audio.unlocked) {
        // iOS wakes its audio only once something plays inside the gesture.
        const silence = ctx.createBufferSource();
        silence.buffer = ctx.createBuffer(1, 1, 22050);
        silence.connect(ctx.destination);
        silence.start(0);
        audio.unlocked = true;
        // The loops asked for before: their buffers decode now, or are ready.
        audio.voices.forEach((v) => { if (!v.source && audio.buffers[v.file]) audio.start(v); });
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
  const ads = {
    networks: {},
    network: null,
    live: new Set(),    // ids of the videos the game wants
    shows: new Map(),   // id -> the network's show function, until used

    begin(name, options) {
      const network = ads.networks[name];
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
    sound(on) {
      if (ads.network) ads.network.sound(on);
    },
    request(id) {
      if (!ads.network) return;
      ads.live.add(id);
      // 1 loaded, 2 opened, 3 rewarded, 4 dismissed, 5 closed, 6 done (AdEvent)
      const report = (kind, status) => {
        const text = status === undefined || status === null ? '' : String(status).slice(0, 64);
        const size = lengthBytesUTF8(text) + 1, at = _malloc(size);
        stringToUTF8(text, at, size);
        try { game('_td_web_ad_event', id, kind, at); } finally { _free(at); }
        wake();
      };
      ads.network.request('continue', {
        loaded(show) {
          if (typeof show === 'function' && ads.live.has(id)) ads.shows.set(id, show);
          report(1);
        },
        opened() { report(2); },
        rewarded() { report(3); },
        dismissed() { report(4); },
        closed() { report(5); },
        done(status) {
          ads.shows.delete(id);
          report(6, status);
        },
        dropped() { return !ads.live.has(id); },
      });
    },
    show(id) {
      const show = ads.shows.get(id);
      ads.shows.delete(id);
      if (show) show();
    },
    drop(id) {
      ads.live.delete(id);
      ads.shows.delete(id);
    },
  };

  // ---- storage, links, crash message -------------------------------------------------------

  // localStorage. Values are copied and compared here, as the page's strings, so that a value
  // kept aside stays exactly as it was (the game sees them through UTF-8).
  const storage = {
    get(key) {
      try { return window.localStorage.getItem(key); } catch (e) { return null; }
    },
    set(key, value) {
      try { window.localStorage.setItem(key, value); return true; } catch (e) { return false; }
    },
    remove(key) {
      try { window.localStorage.removeItem(key); } catch (e) { /* nothing to remove then */ }
    },
    keys(prefix) {
      const out = [];
      try {
        for (let i = 0; i < window.localStorage.length; i++) {
          const key = window.localStorage.key(i);
          if (key !== null && key.startsWith(prefix)) out.push(key);
        }
      } catch (e) { /* none readable */ }
      return out;
    },
    copy(from, to) {
      const value = storage.get(from);
      return value !== null && storage.set(to, value);
    },
    same(a, b) {
      const x = storage.get(a);
      return x !== null && x === storage.get(b);
    },
  };

  // IndexedDB, for what must survive the browser being killed: localStorage reaches the disk
  // seconds after a write, a 'strict' transaction before it completes. Read once before the
  // game starts; writes go through the cache and commit in the background, in order.
  const durable = {
    db: null,
    values: new Map(),
    commits: 0,   // transactions completed (for tests)
    failures: 0,
    available() { return durable.db !== null; },
    get(key) { return durable.values.has(key) ? durable.values.get(key) : null; },
    set(key, value) {
      if (!durable.db) return false;
      durable.values.set(key, value);
      try {
        const tx = durable.db.transaction('values', 'readwrite', { durability: 'strict' });
        tx.objectStore('values').put(value, key);
        tx.oncomplete = () => { durable.commits++; };
        tx.onerror = tx.onabort = () => {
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
    open() {
      return new Promise((resolve) => {
        let done = false;
        const finish = () => { if (!done) { done = true; resolve(); } };
        setTimeout(finish, 3000);
        try {
          const request = indexedDB.open('tiledrift', 1);
          request.onupgradeneeded = () => { request.result.createObjectStore('values'); };
          request.onerror = request.onblocked = finish;
          request.onsuccess = () => {
            const db = request.result;
            const tx = db.transaction('values', 'readonly');
            const store = tx.objectStore('values');
            const cursor = store.openCursor();
            cursor.onsuccess = () => {
              const c = cursor.result;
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

  let crashed = false;
  function crash(cause) {
    if (crashed) return;
    crashed = true;
    console.error('Tiledrift stopped: ' + cause);
    const box = page && document.getElementById('crash');
    if (box) box.hidden = false;
  }

  // The frame loop: one call into the game per animation frame; the game skips those its
  // frame-rate cap does not need. The browser stops animation frames of a hidden page.
  // stats: what the frames cost, for the measuring script (tests/web/measure.mjs).
  // While the game has no work (the menu at rest) the page sleeps until the next frame that
  // has, or until the player does something; the game counts the frames slept through.
  const stats = { calls: 0, advanced: 0, drawn: 0, ms: 0, drawnMs: 0, sleeps: 0 };
  let sleeping = null, running = false;
  function frame() {
    if (crashed) return;
    const start = performance.now();
    if (pads.connected) pads.poll();
    // Straight calls: the frames run only once the game does (see startFrames).
    const did = Module._td_web_frame(); // 0 skipped, 1 advanced, 2 advanced and drew
    const idle = did === 1 ? Module._td_web_idle_ms() : 0;
    const spent = performance.now() - start;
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

  let firstPaint = null;
  function ready(complete) {
    if (complete && firstPaint === null) {
      firstPaint = performance.now();
      if (performance.mark) performance.mark('tiledrift-first-frame');
      const loading = document.getElementById('loading');
      if (loading) loading.hidden = true;
    }
  }

  // ---- input -------------------------------------------------------------------------------

  // The game's keys by their numbers in the game (GameKey): up, down, left, right, next,
  // previous, press, back, pause.
  const gameKeys = {
    previous: 5,
    byName: { ArrowUp: 0, ArrowDown: 1, ArrowLeft: 2, ArrowRight: 3, Tab: 4, Enter: 6, ' ': 6,
              Escape: 7, p: 8, P: 8 },
  };

  // Controllers through the Gamepad API, in its standard layout: the D-pad moves, A presses, B
  // backs out, Start pauses. They are asked once a frame, and only while one is connected.
  // Chromium polls the machine's controllers about 60 times a second for as long as the page
  // listens for one being connected (2 to 3 % of a core, with the page otherwise asleep), so
  // the page listens only once it is used with a key or a mouse: a phone played by touch never
  // pays for it.
  const pads = {
    buttons: [[12, 0], [13, 1], [14, 2], [15, 3], [0, 6], [1, 7], [9, 8]], // [button, game key]
    connected: false,
    listening: false,
    held: new Map(), // pad index -> which of those buttons were down when last asked
    listen() {
      if (pads.listening) return;
      pads.listening = true;
      window.addEventListener('gamepadconnected', pads.changed);
      window.addEventListener('gamepaddisconnected', pads.changed);
      // A pad whose button was pressed before the page listened is already there.
      pads.changed();
    },
    list() {
      const all = navigator.getGamepads ? navigator.getGamepads() : [];
      return Array.from(all || []).filter((pad) => pad && pad.connected);
    },
    changed() {
      pads.connected = pads.list().length > 0;
      if (!pads.connected) pads.held.clear();
      wake();
    },
    poll() {
      for (const pad of pads.list()) {
        const before = pads.held.get(pad.index) || [];
        const now = pads.buttons.map(([b]) => !!(pad.buttons[b] && pad.buttons[b].pressed));
        now.forEach((down, i) => {
          if (down && !before[i]) game('_td_web_key', pads.buttons[i][1]);
        });
        pads.held.set(pad.index, now);
      }
    },
  };

  function listen() {
    const e = canvas.element;
    e.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      audio.unlock();
      wake();
      // Every pointer that goes down is a press, each finger's as well as the first one's.
      const box = e.getBoundingClientRect();
      game('_td_web_press', (event.clientX - box.left) * e.width / box.width,
           (event.clientY - box.top) * e.height / box.height);
    }, { passive: false });
    // No long-press menu, no selection, no double-tap zoom on the game.
    ['contextmenu', 'selectstart', 'dblclick', 'gesturestart'].forEach((name) => {
      e.addEventListener(name, (event) => { event.preventDefault(); });
    });
    window.addEventListener('keydown', (event) => {
      audio.unlock();
      if (event.ctrlKey || event.altKey || event.metaKey) return;
      // Esc in fullscreen is the browser's own (it leaves fullscreen first).
      const key = event.key === 'Tab' && event.shiftKey ? gameKeys.previous
                                                        : gameKeys.byName[event.key];
      if (key === undefined) return;
      event.preventDefault(); // no scrolling, no moving the page's own focus
      // A held key repeats the moves only.
      if (event.repeat && key > gameKeys.previous) return;
      game('_td_web_key', key);
      wake();
    });
    window.addEventListener('keydown', pads.listen, { once: true });
    const mouse = (event) => {
      if (event.pointerType !== 'mouse') return;
      window.removeEventListener('pointermove', mouse);
      window.removeEventListener('pointerdown', mouse);
      pads.listen();
    };
    window.addEventListener('pointermove', mouse);
    window.addEventListener('pointerdown', mouse);

    const hidden = (value) => {
      game('_td_web_background', value ? 1 : 0);
      wake();
    };
    // A phone held sideways would shrink the portrait screen until its buttons are smaller than
    // a finger (44 CSS pixels): the page asks for it upright, and the game rests meanwhile as
    // when the page is hidden.
    const sideways = window.matchMedia &&
      window.matchMedia('(orientation: landscape) and (pointer: coarse) and (max-height: 540px)');
    const turn = document.getElementById('turn');
    const away = () => {
      const turned = !!(sideways && sideways.matches);
      if (turn) turn.hidden = !turned;
      hidden(document.hidden || turned);
    };
    document.addEventListener('visibilitychange', away);
    window.addEventListener('pagehide', () => {
      // The page is closing (or leaving for the history): what must outlive it is kept now.
      game('_td_web_quit');
      hidden(true);
    });
    window.addEventListener('pageshow', away);
    if (sideways && sideways.addEventListener) sideways.addEventListener('change', away);
    if (sideways && sideways.matches) away();

    const resized = () => {
      if (canvas.fit()) game('_td_web_invalidate');
      wake();
    };
    window.addEventListener('resize', resized);
    window.addEventListener('orientationchange', resized);
    if (window.matchMedia) {
      // A change of pixel ratio (zoom, a move to another screen) fires no resize everywhere.
      const watchRatio = () => {
        const query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
        const changed = () => {
          query.removeEventListener('change', changed);
          resized();
          watchRatio();
        };
        if (query.addEventListener) query.addEventListener('change', changed);
      };
      watchRatio();
    }
  }

  let designerData = null;

  if (page) {
    window.addEventListener('error', (event) => {
      crash(event.error && event.error.stack || event.message);
    });
    window.addEventListener('unhandledrejection', (event) => {
      crash(event.reason && event.reason.stack || event.reason);
    });
    Module.onAbort = (what) => { crash('abort: ' + what); };
    Module.print = (text) => { console.log(text); };
    Module.printErr = (text) => { console.warn(text); };
    Module.canvas = canvas.element;
    canvas.fit();
    listen();
    // The code first, then the first screen's pictures (see startEarly): the wasm is compiled
    // while it downloads, and the pictures load while it starts.
    Module.instantiateWasm = (imports, receive) => {
      const wasm = () => fetch('index.wasm', { credentials: 'same-origin' });
      const whole = () => wasm().then((response) => {
        if (!response.ok) throw new Error(`index.wasm: ${response.status}`);
        return response.arrayBuffer();
      }).then((bytes) => WebAssembly.compile(bytes));
      const compiled = WebAssembly.compileStreaming
        ? WebAssembly.compileStreaming(wasm()).catch(whole) // served as another type than wasm
        : whole();
      compiled.then((module) => {
        canvas.startEarly();
        // The start in a task of its own, after the one that asks for the pictures, and main
        // in another after the instantiation.
        const nextTask = () => new Promise((resolve) => { setTimeout(resolve, 0); });
        return nextTask()
          .then(() => WebAssembly.instantiate(module, imports))
          .then((instance) => nextTask().then(() => receive(instance, module)));
      }).catch((error) => crash(`cannot start the game's code: ${error}`));
      return {};
    };
    // The game starts once its font is there: its first frame lays out text with it.
    Module.preRun = (Module.preRun || []).concat([() => {
      addRunDependency('tiledrift-fonts');
      fonts.load().then(() => { removeRunDependency('tiledrift-fonts'); });
    }]);
    // The durable copy of the best score is read before main, which reads both stores.
    const durableRead = durable.open();
    Module.preRun.push(() => {
      addRunDependency('tiledrift-durable');
      durableRead.then(() => { removeRunDependency('tiledrift-durable'); });
    });
    // Another tab of the game stored its preferences: this one takes in a higher best score.
    window.addEventListener('storage', (event) => {
      if (event.key === null || event.key === 'tiledrift.preferences') game('_td_web_storage_changed');
    });
    // The designer data, fetched while the code loads: the game's loader reads it in main.
    const fetched = fetch('data.json').then((response) => (response.ok ? response.text() : null),
                                            () => null);
    const translated = language.fetch();
    Module.preRun.push(() => {
      addRunDependency('tiledrift-data');
      Promise.all([fetched, translated]).then(([text]) => {
        designerData = text;
        removeRunDependency('tiledrift-data');
      });
    });
  }

  return {
    canvas, language, fonts, audio, ads, storage, durable,
    openUrl, crash, ready, search, game, startFrames,
    stats, wake,
    firstPaint() { return firstPaint; },
    // Once, for main: the page keeps no copy.
    takeDesignerData() {
      const text = designerData;
      designerData = null;
      return text;
    },
  };
})();
