// The hash of a designer data folder, as DataFolderHash (app/common/Recording.cpp) makes it:
// FNV-1a over each file's relative name (with '/', and its NUL) and bytes, files in the order
// of their paths compared name by name. The site carries it, since its pictures and sounds are
// other copies than the folder the leaderboard server replays rounds with.
//   node data-hash.mjs FOLDER
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const folder = process.argv[2];
const files = [];
const walk = (parts) => {
  for (const entry of readdirSync(join(folder, ...parts), { withFileTypes: true })) {
    if (entry.isDirectory()) walk([...parts, entry.name]);
    else if (entry.isFile()) files.push([...parts, entry.name]);
  }
};
walk([]);
files.sort((a, b) => {
  for (let i = 0; i < Math.min(a.length, b.length); ++i) {
    const order = Buffer.compare(Buffer.from(a[i]), Buffer.from(b[i]));
    if (order) return order;
  }
  return a.length - b.length;
});

const prime = 1099511628211n;
const mask = (1n << 64n) - 1n;
let h = 14695981039346656037n;
const mix = (bytes) => {
  for (const byte of bytes) h = ((h ^ BigInt(byte)) * prime) & mask;
};
for (const parts of files) {
  mix(Buffer.concat([Buffer.from(parts.join('/')), Buffer.from([0])]));
  mix(readFileSync(join(folder, ...parts)));
}
process.stdout.write(h.toString(16).padStart(16, '0'));
