// The JavaScript half of the web backend's bindings (WebBindings.h): thin calls into the page
// runtime TD (runtime.js), which holds the canvas, the sounds and the storage. Emscripten takes
// each entry's source text and renames its `function (`, so the entries stay function
// expressions (not arrows or methods), and a --js-library is an object handed to mergeInto, not a
// module.
mergeInto(LibraryManager.library, {
  td_canvas_sprite: function (index, file) { TD.canvas.sprite(index, UTF8ToString(file)); },
  td_canvas_width: function () { return TD.canvas.element.width; },
  td_canvas_height: function () { return TD.canvas.element.height; },
  td_canvas_draw: function (packed, items, areas, count) {
    return TD.canvas.draw(HEAPF32, packed >> 2, items,
                          areas ? HEAP32.subarray(areas >> 2, (areas >> 2) + 4 * count) : null, count);
  },
  td_font_advance: function (codepoint, bold) { return TD.fonts.advance(codepoint, bold); },
  td_font_ascent: function () { return TD.fonts.ascent; },
  td_font_descent: function () { return TD.fonts.descent; },

  td_audio_load: function (file) { TD.audio.load(UTF8ToString(file)); },
  td_audio_play: function (file, volume, pitch, loop, bus, group, single) {
    TD.audio.play(UTF8ToString(file), volume, pitch, loop, bus, group, single);
  },
  td_audio_stop_group: function (group) { TD.audio.stopGroup(group); },
  td_audio_bus: function (bus, muted) { TD.audio.setBus(bus, muted); },
  td_audio_pause: function (paused) { TD.audio.pause(paused); },

  // A string for the game, malloc'ed (the game frees it); null stays null. What UTF-8 cannot
  // carry becomes U+FFFD, as the game expects, never a cut: a NUL would end the string early.
  $tdHeapString__deps: ['malloc'],
  $tdHeapString: function (value) {
    if (value === null || value === undefined) return 0;
    value = (value.toWellFormed ? value.toWellFormed() : value).replace(/\0/g, '\uFFFD');
    const size = lengthBytesUTF8(value) + 1;
    const out = _malloc(size);
    stringToUTF8(value, out, size);
    return out;
  },
  td_storage_get__deps: ['$tdHeapString'],
  td_storage_get: function (key) { return tdHeapString(TD.storage.get(UTF8ToString(key))); },
  td_storage_set: function (key, value) {
    return TD.storage.set(UTF8ToString(key), UTF8ToString(value)) ? 1 : 0;
  },
  td_storage_remove: function (key) { TD.storage.remove(UTF8ToString(key)); },
  td_storage_keys__deps: ['$tdHeapString'],
  td_storage_keys: function (prefix) {
    return tdHeapString(TD.storage.keys(UTF8ToString(prefix)).join('\n'));
  },
  td_storage_copy: function (from, to) {
    return TD.storage.copy(UTF8ToString(from), UTF8ToString(to)) ? 1 : 0;
  },
  td_storage_same: function (a, b) {
    return TD.storage.same(UTF8ToString(a), UTF8ToString(b)) ? 1 : 0;
  },
  td_durable_get__deps: ['$tdHeapString'],
  td_durable_get: function (key) { return tdHeapString(TD.durable.get(UTF8ToString(key))); },
  td_durable_set: function (key, value) {
    return TD.durable.set(UTF8ToString(key), UTF8ToString(value)) ? 1 : 0;
  },
  td_durable_available: function () { return TD.durable.available() ? 1 : 0; },

  td_language_table__deps: ['$tdHeapString'],
  td_language_table: function () { return tdHeapString(TD.language.takeTable()); },
  td_page_texts: function (json) { TD.language.show(JSON.parse(UTF8ToString(json))); },

  // The bundle (data.json) parsed here, where the browser's own parser is many times faster than
  // the game's, and handed over as frames (DataBundle.h); what is no bundle as no frames.
  td_designer_data__deps: ['malloc'],
  td_designer_data: function () {
    const text = TD.takeDesignerData();
    if (text === null) return 0;
    let files = null;
    try { files = JSON.parse(text); } catch (error) { /* damaged: no frames */ }
    let frames = '';
    if (files && typeof files === 'object' && !Array.isArray(files)) {
      for (const path of Object.keys(files)) {
        const file = files[path];
        frames += path + '\n' + (typeof file === 'string' ? lengthBytesUTF8(file) + '\n' + file : '-\n');
      }
    }
    const size = lengthBytesUTF8(frames) + 1;
    const out = _malloc(size);
    stringToUTF8(frames, out, size);
    return out;
  },

  // Requests to the game's web services. The answer goes to the game, which queues it for its
  // next frame, and the page wakes for that frame.
  td_http_send__deps: ['$tdHeapString', 'free'],
  td_http_send: function (id, method, url, headers, body, timeoutMs) {
    const init = { method: UTF8ToString(method), headers: {}, credentials: 'omit', cache: 'no-store' };
    for (const line of UTF8ToString(headers).split('\n')) {
      const at = line.indexOf(': ');
      if (at > 0) init.headers[line.slice(0, at)] = line.slice(at + 2);
    }
    const text = UTF8ToString(body);
    if (text !== '' && init.method !== 'GET') init.body = text;
    const controller = new AbortController();
    init.signal = controller.signal;
    const timer = setTimeout(() => controller.abort(), timeoutMs);
    const answer = (status, reply, error) => {
      clearTimeout(timer);
      const at = tdHeapString(reply);
      const why = tdHeapString(error);
      try { TD.game('_td_web_http_done', id, status, at, why); } finally { _free(at); _free(why); }
      TD.wake();
    };
    fetch(UTF8ToString(url), init)
      .then(async (response) => answer(response.status, await response.text(), ''))
      .catch((error) => answer(0, '', controller.signal.aborted ? 'timed out'
                                                                : String((error && error.message) || error)));
  },

  td_ads_begin: function (network, client, testMode, standIn, sound) {
    TD.ads.begin(UTF8ToString(network), { client: UTF8ToString(client), test: !!testMode,
                                          standIn: !!standIn, sound: !!sound });
  },
  td_ads_sound: function (on) { TD.ads.sound(!!on); },
  td_ads_request: function (video) { TD.ads.request(video); },
  td_ads_show: function (video) { TD.ads.show(video); },
  td_ads_drop: function (video) { TD.ads.drop(video); },

  td_open_url: function (url) { return TD.openUrl(UTF8ToString(url)) ? 1 : 0; },
  td_vibrate: function (ms) { if (navigator.vibrate) navigator.vibrate(ms); },
  td_can_vibrate: function () { return typeof navigator.vibrate === 'function' ? 1 : 0; },
  td_prefers_reduced_motion: function () {
    return window.matchMedia && matchMedia('(prefers-reduced-motion: reduce)').matches ? 1 : 0;
  },
  td_now_ms: function () { return performance.now(); },
  td_ready: function (complete) { TD.ready(complete); },
  td_flag: function (name, value, size) {
    const key = UTF8ToString(name);
    if (!TD.search.has(key)) return 0;
    stringToUTF8(TD.search.get(key) || '', value, size);
    return 1;
  },
  td_fail: function (message) { TD.crash(UTF8ToString(message)); },
  td_log: function (level, text) {
    const line = UTF8ToString(text);
    if (level >= 2) console.error(line); else if (level === 1) console.warn(line); else console.log(line);
  },
  td_timestamp: function (out, size) {
    const d = new Date(), two = (n) => String(n).padStart(2, '0');
    stringToUTF8(d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + '-' +
                 two(d.getHours()) + two(d.getMinutes()) + two(d.getSeconds()), out, size);
  },
  td_start_frames: function () { TD.startFrames(); },
  // A message to itself rather than a timeout: its task comes as soon as the page is free,
  // with no timer's delay.
  td_after__deps: ['$getWasmTableEntry'],
  td_after: function (step, name) {
    const label = 'tiledrift ' + UTF8ToString(name);
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      const start = performance.now();
      getWasmTableEntry(step)();
      // Named in the trace and the browser's tools (tests/web/trace.mjs prints it).
      if (performance.measure) performance.measure(label, { start });
    };
    channel.port2.postMessage(0);
  },
});
