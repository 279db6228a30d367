// What a wasm file holds: its sections, and its code by function and by family of functions
// (the C++ namespace or class, the C library), largest first; run by hand:
//   node tools/wasm-sizes.mjs FILE.wasm [--top N] [--grep TEXT] [--full]
// The functions are named only where the file has a name section: tools/web.sh --sizes links
// such a copy of the page's wasm (the served one has none). Sizes are the bytes in the file,
// before compression, but for each section's Brotli.
import { readFileSync } from 'node:fs';
import { brotliCompressSync, constants } from 'node:zlib';

const args = process.argv.slice(2);
const option = (name) => (args.includes(name) ? args[args.indexOf(name) + 1] : undefined);
const file = args.find((a, i) => !a.startsWith('--') && !(i > 0 && args[i - 1].startsWith('--')));
if (!file) {
  console.error('usage: node tools/wasm-sizes.mjs FILE.wasm [--top N] [--grep TEXT] [--full]');
  process.exit(2);
}
const top = Number(option('--top') || 40);
const grep = option('--grep');
const full = args.includes('--full');

const bytes = readFileSync(file);
if (bytes.readUInt32LE(0) !== 0x6d736100) {
  console.error(`wasm-sizes: ${file} is not a wasm file`);
  process.exit(1);
}
let at = 8;
const leb = () => {
  let value = 0, shift = 0, byte;
  do {
    byte = bytes[at++];
    value += (byte & 0x7f) * 2 ** shift;
    shift += 7;
  } while (byte & 0x80);
  return value;
};
const text = () => {
  const n = leb();
  const s = bytes.toString('utf8', at, at + n);
  at += n;
  return s;
};

const sectionNames = ['custom', 'type', 'import', 'function', 'table', 'memory', 'global', 'export',
  'start', 'element', 'code', 'data', 'data count', 'tag'];
const sections = [];
let importedFunctions = 0;
const bodies = []; // size of each defined function's body, in order
const names = new Map(); // function index -> name
while (at < bytes.length) {
  const id = bytes[at++];
  const size = leb();
  const end = at + size;
  let name = sectionNames[id] || `unknown ${id}`;
  if (id === 0) {
    name = `custom "${text()}"`;
    if (name === 'custom "name"') {
      while (at < end) {
        const kind = bytes[at++];
        const length = leb();
        const next = at + length;
        if (kind === 1) {
          for (let n = leb(); n > 0; --n) {
            const index = leb();
            names.set(index, text());
          }
        }
        at = next;
      }
    }
  } else if (id === 2) {
    for (let n = leb(); n > 0; --n) {
      text();
      text();
      const kind = bytes[at++];
      if (kind === 0) { leb(); ++importedFunctions; }
      else if (kind === 1) { at++; if (bytes[at++] & 1) leb(); leb(); leb(); }
      else if (kind === 2) { if (bytes[at++] & 1) leb(); leb(); leb(); }
      else if (kind === 3) at += 2;
      else if (kind === 4) { at++; leb(); }
    }
  } else if (id === 10) {
    for (let n = leb(); n > 0; --n) {
      const length = leb();
      bodies.push(length);
      at += length;
    }
  }
  sections.push({ name, size, start: end - size });
  at = end;
}

const functions = [];
bodies.forEach((size, i) => {
  const index = importedFunctions + i;
  functions.push({ name: names.get(index) || `function ${index}`, size });
});

// The family of a function: the C++ scope it is in (a namespace and class, without template
// arguments or a return type), or, for a plain C name, the C library.
function family(fullName) {
  const name = fullName.replaceAll('(anonymous namespace)', '{anonymous}');
  let depth = 0, cut = '', scope = '';
  for (let i = 0; i < name.length; ++i) {
    const c = name[i];
    if (c === '<') ++depth;
    else if (c === '>') --depth;
    else if (depth === 0 && c === '(') break;
    else if (depth === 0 && c === ' ') { cut = ''; scope = ''; continue; } // a return type before
    else if (depth === 0 && c === ':' && name[i + 1] === ':') { scope = cut; cut += '::'; ++i; continue; }
    if (depth === 0 && c !== '>') cut += c;
  }
  if (!scope) {
    if (name === 'main' || name.startsWith('td_')) return "(the page's entry points)";
    return /^[\w$.]+$/.test(name) ? '(C library and runtime)' : '(other)';
  }
  // Two levels are enough to tell the parts apart: std::basic_string, nlohmann::detail.
  const parts = scope.split('::').filter((p) => p && p !== '__2' && p !== '{anonymous}');
  return parts.slice(0, 2).join('::') || '(anonymous namespace)';
}

const kb = (n) => (n / 1024).toFixed(1).padStart(8);
console.log(`${file}: ${kb(bytes.length)} KB, ${functions.length} functions (${importedFunctions} imported)` +
            (names.size ? '' : ', no name section'));
// Each section compressed alone: a little more than its share of the whole file's Brotli.
const brotli = (s) => brotliCompressSync(bytes.subarray(s.start, s.start + s.size),
                                         { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
console.log('\nsections: in the file, and Brotli alone');
for (const s of [...sections].sort((a, b) => b.size - a.size))
  console.log(`${kb(s.size)} KB ${s.size > 1024 ? kb(brotli(s)) : ''.padStart(8)} ${s.size > 1024 ? 'KB' : '  '}  ${s.name}`);

const groups = new Map();
for (const f of functions) {
  const g = family(f.name);
  const entry = groups.get(g) || { size: 0, count: 0 };
  entry.size += f.size;
  entry.count += 1;
  groups.set(g, entry);
}
if (!names.size) process.exit(0);
console.log(`\ncode by family (the ${top} largest)`);
for (const [g, e] of [...groups].sort((a, b) => b[1].size - a[1].size).slice(0, top))
  console.log(`${kb(e.size)} KB  ${String(e.count).padStart(5)}  ${g}`);

const shown = grep ? functions.filter((f) => f.name.includes(grep)) : functions;
console.log(`\nfunctions${grep ? ` naming "${grep}"` : ''} (the ${top} largest of ${shown.length}, ` +
            `${kb(shown.reduce((s, f) => s + f.size, 0)).trim()} KB)`);
for (const f of [...shown].sort((a, b) => b.size - a.size).slice(0, top))
  console.log(`${kb(f.size)} KB  ${!full && f.name.length > 150 ? f.name.slice(0, 147) + '...' : f.name}`);
