// Three ways of painting the page's frames, measured on one workload: a menu sliding in over
// the board at a phone's 1170 x 2532 pixels (the blue bars, 48 tiles, both panels, the title,
// five icons: every picture at the size it is made, moved by whole pixels each frame, so every
// frame repaints the whole canvas, as the opening menu's frames do). Run by hand after a web
// build: node tests/web/draw_options.mjs [--runs N] [--rate 4]
//   2d      Canvas 2D on the page's main thread (what the game does today)
//   worker  the same drawing in a worker, on the canvas handed to it (OffscreenCanvas); the
//           page posts each frame's positions
//   webgl   WebGL on the main thread: one texture atlas and one draw call a frame
// Each without a GPU (as Chromium runs here for the other measurements) and with SwiftShader.
// Prints per option the main thread's work per frame (Chromium's task time), the CPU of all the
// browser's processes per frame, the time to the first frame, and how many pixels differ from
// the Canvas 2D picture (sampled).
import { chromium } from 'playwright-core';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, copyFileSync, mkdirSync } from 'node:fs';
import { tmpdir, loadavg } from 'node:os';
import { join } from 'node:path';
import { serve } from './server.mjs';
import { site } from './phone.mjs';

const option = (name) => process.argv.includes(name) ? process.argv[process.argv.indexOf(name) + 1] : undefined;
const runs = Number(option('--runs')) || 3;
const rate = Number(option('--rate')) || 4;
const median = (v) => { const s = [...v].sort((a, b) => a - b); return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };

const folder = mkdtempSync(join(tmpdir(), 'tiledrift-draw-'));
mkdirSync(join(folder, 'sprites'));
for (const f of readdirSync(join(site, 'assets/sprites')))
  if (f.endsWith('.webp')) copyFileSync(join(site, 'assets/sprites', f), join(folder, 'sprites', f));

// The scene: [file, x, y, w, h] at 1170 x 2532, every picture once at its size.
const scene = `
var W = 1170, H = 2532, items = [];
items.push(['blue_bar', 0, 0, 1170, 650], ['blue_bar', 0, 1882, 1170, 650]);
var kinds = ['tile_blue', 'tile_orange', 'tile_pink', 'tile_yellow', 'tile_black'];
for (var y = 0; y < 8; ++y) for (var x = 0; x < 6; ++x)
  items.push([kinds[(x * 3 + y * 7) % 5], 60 + x * 178, 560 + y * 178, 176, 176]);
items.push(['panel_top', 85, 300, 1000, 420], ['panel_bottom', 85, 1700, 1000, 420], ['title', 135, 360, 900, 300]);
var icons = ['icon_leaderboard', 'icon_music_on', 'icon_rate', 'icon_social', 'icon_store'];
for (var i = 0; i < 5; ++i) items.push([icons[i], 95 + i * 200, 1820, 180, 180]);
items.push(['button_play', 285, 1500, 600, 220]);
function pictures(load) {
  var wanted = new Map();
  items.forEach(function (it) { wanted.set(it[0] + ' ' + it[3] + ' ' + it[4], it); });
  return Promise.all([...wanted].map(function (e) {
    return load('sprites/' + e[1][0] + '.webp').then(function (blob) {
      return createImageBitmap(blob, { resizeWidth: e[1][3], resizeHeight: e[1][4], resizeQuality: 'high', premultiplyAlpha: 'premultiply' });
    }).then(function (b) { return [e[0], b]; });
  })).then(function (list) { return new Map(list); });
}
function fetchBlob(url) { return fetch(url).then(function (r) { return r.blob(); }); }
function draw2d(ctx, made, shift) {
  ctx.fillStyle = '#1a1a26';
  ctx.fillRect(0, 0, W, H);
  for (var i = 0; i < items.length; ++i) {
    var it = items[i];
    ctx.drawImage(made.get(it[0] + ' ' + it[3] + ' ' + it[4]), it[1] + (i > 1 ? shift : 0), it[2]);
  }
}
function sample(data) { // every third pixel of every third row
  var out = [];
  for (var y = 0; y < H; y += 3) for (var x = 0; x < W; x += 3) {
    var p = (y * W + x) * 4;
    out.push(data[p], data[p + 1], data[p + 2]);
  }
  return out;
}
`;
writeFileSync(join(folder, 'scene.js'), scene);
writeFileSync(join(folder, 'worker.js'), `importScripts('scene.js');
var ctx, made;
onmessage = function (m) {
  if (m.data.canvas) {
    ctx = m.data.canvas.getContext('2d', { alpha: false, desynchronized: true });
    pictures(fetchBlob).then(function (p) { made = p; postMessage({ ready: true }); });
  } else if (m.data.shift !== undefined) {
    draw2d(ctx, made, m.data.shift);
    if (m.data.read) postMessage({ pixels: sample(ctx.getImageData(0, 0, W, H).data) });
    else postMessage({ drawn: true });
  }
};`);
writeFileSync(join(folder, 'index.html'), `<!doctype html><html><head>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
canvas { display: block; width: 390px; height: 844px; }</style></head>
<body><canvas id="c" width="1170" height="2532"></canvas><script src="scene.js"></script><script>
var mode = location.search.slice(1), c = document.getElementById('c');
window.frames_ = 0; window.firstFrame = null; window.stop = false;
var n = 0, paint, read;
function frame() {
  if (window.stop) return;
  if (n++ % 2 === 0) { paint(Math.floor(n / 2) % 40); window.frames_++; }
  requestAnimationFrame(frame);
}
window.drawn_ = 0;
function started() { window.drawn_++; if (window.firstFrame === null) window.firstFrame = performance.now(); }
if (mode === '2d') {
  var ctx = c.getContext('2d', { alpha: false, desynchronized: true });
  pictures(fetchBlob).then(function (made) {
    paint = function (s) { draw2d(ctx, made, s); started(); };
    read = function () { draw2d(ctx, made, 0); return sample(ctx.getImageData(0, 0, W, H).data); };
    requestAnimationFrame(frame);
  });
} else if (mode === 'worker') {
  var worker = new Worker('worker.js'), off = c.transferControlToOffscreen(), waiting = null;
  worker.postMessage({ canvas: off }, [off]);
  worker.onmessage = function (m) {
    if (m.data.ready) { paint = function (s) { worker.postMessage({ shift: s }); }; requestAnimationFrame(frame); }
    if (m.data.drawn) started();
    if (m.data.pixels && waiting) waiting(m.data.pixels);
  };
  read = function () { return new Promise(function (r) { waiting = r; worker.postMessage({ shift: 0, read: true }); }); };
} else {
  var gl = c.getContext('webgl', { alpha: false, antialias: false, desynchronized: true, preserveDrawingBuffer: true });
  pictures(fetchBlob).then(function (made) {
    // Shelf packing into one atlas.
    var A = 2048, place = new Map(), px = 0, py = 0, shelf = 0;
    var sorted = [...made].sort(function (a, b) { return b[1].height - a[1].height; });
    var atlas = new OffscreenCanvas(A, A), ac = atlas.getContext('2d');
    sorted.forEach(function (e) {
      var b = e[1];
      if (px + b.width > A) { px = 0; py += shelf; shelf = 0; }
      place.set(e[0], [px, py, b.width, b.height]);
      ac.drawImage(b, px, py);
      px += b.width; shelf = Math.max(shelf, b.height);
    });
    var vs = 'attribute vec4 p; varying vec2 t; void main() { t = p.zw; gl_Position = vec4(p.x / 1170.0 * 2.0 - 1.0, 1.0 - p.y / 2532.0 * 2.0, 0.0, 1.0); }';
    var fs = 'precision mediump float; varying vec2 t; uniform sampler2D s; void main() { gl_FragColor = texture2D(s, t / 2048.0); }';
    var prog = gl.createProgram();
    [[gl.VERTEX_SHADER, vs], [gl.FRAGMENT_SHADER, fs]].forEach(function (x) {
      var sh = gl.createShader(x[0]); gl.shaderSource(sh, x[1]); gl.compileShader(sh); gl.attachShader(prog, sh);
    });
    gl.linkProgram(prog); gl.useProgram(prog);
    var tex = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, tex);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, atlas);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.enable(gl.BLEND); gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
    var buf = gl.createBuffer(); gl.bindBuffer(gl.ARRAY_BUFFER, buf);
    gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 4, gl.FLOAT, false, 0, 0);
    var v = new Float32Array(items.length * 24);
    var draw = function (shift) {
      for (var i = 0, k = 0; i < items.length; ++i) {
        var it = items[i], q = place.get(it[0] + ' ' + it[3] + ' ' + it[4]);
        var x0 = it[1] + (i > 1 ? shift : 0), y0 = it[2], x1 = x0 + it[3], y1 = y0 + it[4];
        var u0 = q[0], v0 = q[1], u1 = q[0] + q[2], v1 = q[1] + q[3];
        [x0, y0, u0, v0, x1, y0, u1, v0, x0, y1, u0, v1, x0, y1, u0, v1, x1, y0, u1, v0, x1, y1, u1, v1]
          .forEach(function (value) { v[k++] = value; });
      }
      gl.clearColor(0x1a / 255, 0x1a / 255, 0x26 / 255, 1); gl.clear(gl.COLOR_BUFFER_BIT);
      gl.bufferData(gl.ARRAY_BUFFER, v, gl.DYNAMIC_DRAW);
      gl.drawArrays(gl.TRIANGLES, 0, items.length * 6);
    };
    paint = function (s) { draw(s); started(); };
    read = function () {
      draw(0);
      var data = new Uint8Array(W * H * 4), rows = new Uint8Array(W * H * 4);
      gl.readPixels(0, 0, W, H, gl.RGBA, gl.UNSIGNED_BYTE, data);
      for (var y = 0; y < H; ++y) rows.set(data.subarray((H - 1 - y) * W * 4, (H - y) * W * 4), y * W * 4);
      return sample(rows);
    };
    requestAnimationFrame(frame);
  });
}
window.readPixels = function () { window.stop = true; return Promise.resolve(read()); };
</script></body></html>`);

const ticks = 100;
function browserCpuMs() {
  const parent = new Map(), cpu = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(name), Number(fields[1]));
      cpu.set(Number(name), (Number(fields[11]) + Number(fields[12])) * 1000 / ticks);
    } catch { /* gone meanwhile */ }
  }
  let total = 0;
  for (const [pid, ms] of cpu)
    for (let p = parent.get(pid); p; p = parent.get(p)) if (p === process.pid) { total += ms; break; }
  return total;
}

const server = await serve(folder);
// Two browsers: as the other measurements run it (no GPU: the page's canvas is drawn by the CPU),
// and with SwiftShader, a GPU in software, which WebGL needs here and Chromium only runs when asked.
const configs = [['no GPU', [], ['2d', 'worker']], ['SwiftShader', ['--enable-unsafe-swiftshader'], ['2d', 'worker', 'webgl']]];
const results = {};
let reference = null;
try {
  for (const [label, flags, modes] of configs) {
    const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
      args: ['--no-sandbox', '--mute-audio', ...flags] });
    try {
      for (let r = 0; r < runs; ++r) {
        for (const mode of modes) {
          const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
          const page = await context.newPage();
          const cdp = await context.newCDPSession(page);
          await cdp.send('Performance.enable');
          await cdp.send('Emulation.setCPUThrottlingRate', { rate });
          await page.goto(`${server.url}?${mode}`);
          await page.waitForFunction(() => window.firstFrame !== null, null, { timeout: 60000 });
          const first = await page.evaluate(() => window.firstFrame);
          await page.waitForTimeout(1000);
          const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value * 1000;
          const t0 = await task(), f0 = await page.evaluate(() => window.drawn_), c0 = browserCpuMs();
          await page.waitForTimeout(4000);
          const t1 = await task(), f1 = await page.evaluate(() => window.drawn_), c1 = browserCpuMs();
          const pixels = await page.evaluate(() => window.readPixels());
          if (!reference) reference = pixels;
          let differ = 0, most = 0;
          for (let i = 0; i < pixels.length; i += 3) {
            const d = Math.max(Math.abs(pixels[i] - reference[i]), Math.abs(pixels[i + 1] - reference[i + 1]), Math.abs(pixels[i + 2] - reference[i + 2]));
            if (d > 0) ++differ;
            most = Math.max(most, d);
          }
          (results[`${mode}, ${label}`] ||= []).push({ first, main: (t1 - t0) / Math.max(1, f1 - f0),
            cpu: (c1 - c0) / Math.max(1, f1 - f0), fps: (f1 - f0) / 4, differ: differ / (pixels.length / 3) * 100, most });
          await context.close();
        }
      }
    } finally {
      await browser.close();
    }
  }
} finally {
  await server.close();
  rmSync(folder, { recursive: true, force: true });
}
console.log(`The opening menu's workload at 1170 x 2532, CPU slowed ${rate}x, median of ${runs}; load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
console.log('option                 main thread per frame   all processes per frame   frames/s   first frame   pixels unlike Canvas 2D (largest step)');
for (const [name, list] of Object.entries(results)) {
  const m = (k) => median(list.map((x) => x[k]));
  console.log(`${name.padEnd(22)} ${m('main').toFixed(1).padStart(10)} ms ${m('cpu').toFixed(1).padStart(22)} ms ${m('fps').toFixed(1).padStart(14)} ${m('first').toFixed(0).padStart(10)} ms ${m('differ').toFixed(2).padStart(12)} % (${m('most')})`);
}
