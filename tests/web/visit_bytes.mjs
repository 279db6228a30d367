// The bytes of a first visit, counted from the built files rather than from what one visit
// happened to transfer in a window of time: the page, everything its offline worker keeps
// (sw.js's lists, with the sounds in the encoding the page picked and its language's files),
// and whatever else the page fetched before it was idle. Each file counts once, at the size a
// static host serves it: its .br or .gz copy where the build made one (compressed here, at the
// same settings, for an older build without the copies), else the file as it is (pictures,
// fonts and sounds are compressed already).
import { existsSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const compressible = /\.(html|js|wasm|json|webmanifest)$/;

/// The parts a file counts in, by its path in the site.
export function partOf(path) {
  if (path.endsWith('.wasm')) return 'wasm';
  if (/^\/?sw\.js$/.test(path) || /\.(html|webmanifest)$/.test(path) || path.startsWith('icons/') ||
      path === './' || path === '') return 'page';
  if (path.endsWith('.js')) return 'script';
  if (path.endsWith('.json')) return 'data';
  if (path.startsWith('fonts/')) return 'fonts';
  if (path.startsWith('assets/sounds/')) return 'sounds';
  if (path.startsWith('assets/')) return 'pictures';
  return 'other';
}
export const parts = ['wasm', 'script', 'data', 'pictures', 'sounds', 'fonts', 'page', 'other'];

const strings = (text) => [...text.matchAll(/'([^']*)'/g)].map((m) => m[1]);

/// What the offline worker of the site keeps for a browser that plays audio (opus or m4a)
/// in language (a code of the page's, such as en or pt_BR): paths relative to the site.
export function precacheList(site, audio, language) {
  const worker = readFileSync(join(site, 'sw.js'), 'utf8');
  const list = (name) => {
    const m = worker.match(new RegExp(`const ${name} = \\[([^\\]]*)\\];`));
    if (!m) throw new Error(`${join(site, 'sw.js')} has no ${name} list`);
    return strings(m[1]);
  };
  const files = list('FILES').concat(list('SOUNDS').map((name) => `${name}.${audio}`));
  const languages = worker.match(/const LANGUAGES = \{([\s\S]*?)\n\};/);
  if (languages) {
    for (const line of languages[1].split('\n')) {
      const m = line.match(/^\s*'([^']+)': \[(.*)\],$/);
      if (m && m[1] === language) files.push(...strings(m[2]));
    }
  }
  return files.map((f) => (f === './' ? 'index.html' : f));
}

/// The Brotli and gzip size of a file of the site, as a host set up for the build's copies
/// serves it.
export function servedSize(site, path) {
  const file = join(site, path);
  const size = (suffix, compress) => {
    if (existsSync(file + suffix)) return statSync(file + suffix).size;
    const body = readFileSync(file);
    return compressible.test(path) ? compress(body).length : body.length;
  };
  return {
    brotli: size('.br', (b) => brotliCompressSync(b, {
      params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 24 },
    })),
    gzip: size('.gz', (b) => gzipSync(b, { level: 9 })),
  };
}

/// The first visit's bytes: fetched lists the paths the page and its worker asked the server
/// for (with their leading '/'); returns totals, the parts, and the files fetched beyond the
/// worker's list.
export function countVisit(site, fetched, audio, language) {
  const listed = precacheList(site, audio, language);
  const paths = new Set(listed);
  const beyond = [];
  for (let path of fetched) {
    path = path.replace(/^\//, '');
    if (path === '' || path.endsWith('/')) path += 'index.html';
    if (!paths.has(path)) {
      paths.add(path);
      beyond.push(path);
    }
  }
  const result = { brotli: 0, gzip: 0, parts: {}, files: paths.size, beyond: beyond.sort() };
  for (const p of parts) result.parts[p] = { brotli: 0, gzip: 0 };
  for (const path of paths) {
    const size = servedSize(site, path);
    const part = result.parts[partOf(path)];
    part.brotli += size.brotli;
    part.gzip += size.gzip;
    result.brotli += size.brotli;
    result.gzip += size.gzip;
  }
  return result;
}
