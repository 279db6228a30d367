#pragma once
// The page's side of the web backend, written in JavaScript (library_tiledrift.js) and linked
// in by emscripten. Strings are UTF-8 in the wasm heap; main thread only.

extern "C" {
// Canvas
void td_canvas_sprite(int index, const char* file);
int td_canvas_width();
int td_canvas_height();
/// Draws a packed list (see PackDrawList); returns 0 when a picture was not loaded yet, 2 when
/// a picture was shown at another size than asked (draw the list again), else 1. With areas
/// (count of them, x, y, w, h each), only those are painted; null paints the whole canvas.
int td_canvas_draw(const float* packed, int items, const int* areas, int count);
/// The advance of a character at 100 px in the game's font, and the face's ascent and descent.
float td_font_advance(int codepoint, int bold);
float td_font_ascent();
float td_font_descent();

// Sound
void td_audio_load(const char* file);
/// Starts a sound; bus is the index of its bus, group that of its group. A single sound is
/// not started while one of the same group and file plays (the music).
void td_audio_play(const char* file, float volume, float pitch, int loop, int bus, int group,
                   int single);
void td_audio_stop_group(int group);
void td_audio_bus(int bus, int muted);
void td_audio_pause(int paused);

// Storage (localStorage): returns a malloc'ed string (null when absent or unreadable). What
// UTF-8 cannot carry (NUL, a lone surrogate) comes as U+FFFD.
char* td_storage_get(const char* key);
/// Returns 0 when the browser refused or had no room.
int td_storage_set(const char* key, const char* value);
void td_storage_remove(const char* key);
/// The keys that start with prefix, one a line, malloc'ed.
char* td_storage_keys(const char* prefix);
/// Copies a value exactly inside the store; 0 when refused or had no room.
int td_storage_copy(const char* from, const char* to);
/// 1 when both keys hold exactly the same value.
int td_storage_same(const char* a, const char* b);
// The durable store (IndexedDB), read before main: as td_storage_get and _set. A write is
// committed in the background; 0 when the browser has no such store.
char* td_durable_get(const char* key);
int td_durable_set(const char* key, const char* value);
int td_durable_available();

// Requests: the browser's fetch, without cookies; the answer comes back through
// td_web_http_done with the same id (status 0 and the reason when none came). headers: one
// "Name: value" a line.
void td_http_send(int id, const char* method, const char* url, const char* headers,
                  const char* body, int timeoutMs);

// Adverts: the page's ad network (TD.ads); its events come back through td_web_ad_event.
void td_ads_begin(const char* network, const char* client, int testMode, int standIn, int sound);
void td_ads_sound(int on);
void td_ads_request(int video);
void td_ads_show(int video);
void td_ads_drop(int video);

// Page
/// The designer data the page fetched (one JSON object from each file's path to its text),
/// malloc'ed and handed over once; null when it could not be fetched.
char* td_designer_data();
/// The table of the player's language as the page fetched it (malloc'ed, freed by the caller);
/// null for English or when it could not be fetched. Once.
char* td_language_table();
/// The page's own messages (crash, reload, upright, description) as a JSON object.
void td_page_texts(const char* json);
/// Returns 0 when the address was refused (not a web address).
int td_open_url(const char* url);
/// A short vibration where the browser has one.
void td_vibrate(int milliseconds);
/// Whether the browser can vibrate at all.
int td_can_vibrate();
/// Whether the system asks for reduced motion (prefers-reduced-motion).
int td_prefers_reduced_motion();
double td_now_ms();
void td_ready(int firstComplete);
/// Whether the page's address has the flag (?name or ?name=...), and its value.
int td_flag(const char* name, char* value, int size);
/// Shows the game cannot go on: logs the cause and offers a reload.
void td_fail(const char* message);
/// A line on the browser's console: level 0 information, 1 warning, 2 error.
void td_log(int level, const char* text);
/// The local date and time as "YYYYMMDD-HHMMSS" into out (at least 16 bytes).
void td_timestamp(char* out, int size);
/// Starts calling td_web_frame on every animation frame of the page.
void td_start_frames();
/// Calls step in a task of its own, once the browser has done what waits (input, drawing,
/// other scripts): for work that would hold the page too long in one piece. name (a literal)
/// labels the task's time in the browser's performance timeline.
void td_after(void (*step)(), const char* name);
}
