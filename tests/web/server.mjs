// A small static server of the built site on 127.0.0.1 (a free port), for the browser tests
// and the measuring script. It can gzip what it sends, as a web host would, or send the
// build's own .br or .gz copy of a file, as a static host set up for them does; it counts it.
import { createServer } from 'node:http';
import { access, readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { gzipSync } from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.png': 'image/png', '.webp': 'image/webp',
  '.woff2': 'font/woff2', '.ogg': 'audio/ogg', '.m4a': 'audio/mp4', '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};
const compressible = new Set(['.html', '.js', '.wasm', '.json', '.webmanifest']);

/// Serves root; returns {url, close, sent, missing, lastRequest}: sent maps each path to the
/// bytes sent, missing lists every path asked for that the site does not have, lastRequest()
/// is the time (Date.now()) of the last request.
export async function serve(root, { gzip = false, precompressed = false } = {}) {
  const sent = new Map();
  const missing = [];
  let last = Date.now();
  const base = normalize(root + sep).replace(/[\\/]+$/, '') + sep;
  const server = createServer(async (request, response) => {
    last = Date.now();
    let path = request.url;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
      if (path.endsWith('/')) path += 'index.html';
      const file = normalize(join(root, path));
      if (!file.startsWith(base)) throw new Error('outside');
      const info = await stat(file);
      if (!info.isFile()) throw new Error('not a file');
      // Revalidated on every use, and not sent again when unchanged, as web hosts do.
      const modified = new Date(Math.floor(info.mtimeMs / 1000) * 1000);
      const since = Date.parse(request.headers['if-modified-since'] || '');
      if (since >= modified.getTime()) {
        response.writeHead(304);
        response.end();
        return;
      }
      let body = await readFile(file);
      const headers = { 'Content-Type': types[extname(file)] || 'application/octet-stream',
                        'Cache-Control': 'no-cache', 'Last-Modified': modified.toUTCString() };
      const accepted = request.headers['accept-encoding'] || '';
      const copy = async (suffix) => access(file + suffix).then(() => true, () => false);
      if (precompressed && /\bbr\b/.test(accepted) && await copy('.br')) {
        body = await readFile(file + '.br');
        headers['Content-Encoding'] = 'br';
      } else if (precompressed && /gzip/.test(accepted) && await copy('.gz')) {
        body = await readFile(file + '.gz');
        headers['Content-Encoding'] = 'gzip';
      } else if (gzip && compressible.has(extname(file)) && /gzip/.test(accepted)) {
        body = gzipSync(body, { level: 9 });
        headers['Content-Encoding'] = 'gzip';
      }
      if (headers['Content-Encoding']) headers['Vary'] = 'Accept-Encoding';
      sent.set(path, (sent.get(path) || 0) + body.length);
      response.writeHead(200, headers);
      response.end(body);
    } catch {
      missing.push(path);
      response.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
      response.end(`not found: ${path}`);
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    sent,
    missing,
    lastRequest: () => last,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}
