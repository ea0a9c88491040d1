// Turns the UI's build output into a C++ source: one zlib-compressed byte array per file and the table
// the window serves from. Usage: node embed-assets.mjs <dist dir> <output .cpp>
import { readdirSync, readFileSync, statSync, writeFileSync, renameSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { deflateSync } from 'node:zlib';

const [dist, out] = process.argv.slice(2);
if (!dist || !out) {
  console.error('usage: embed-assets.mjs <dist dir> <output .cpp>');
  process.exit(2);
}

function* walk(dir) {
  for (const name of readdirSync(dir).sort()) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) yield* walk(path);
    else yield path;
  }
}

const files = [...walk(dist)];
if (!files.some((f) => relative(dist, f) === 'index.html')) {
  console.error(`embed-assets: ${dist} has no index.html`);
  process.exit(1);
}

let arrays = '';
let table = '';
files.forEach((file, i) => {
  const raw = readFileSync(file);
  const packed = deflateSync(raw, { level: 9 });
  const urlPath = '/' + relative(dist, file).split(sep).join('/');
  const bytes = [];
  for (let j = 0; j < packed.length; j += 24) {
    bytes.push(Array.from(packed.subarray(j, j + 24), (b) => `0x${b.toString(16).padStart(2, '0')}`).join(','));
  }
  arrays += `const unsigned char a${i}[] = {\n${bytes.join(',\n')}};\n`;
  table += `    {${JSON.stringify(urlPath)}, a${i}, sizeof a${i}, ${raw.length}},\n`;
});

const source = `// Generated from the UI build by embed-assets.mjs. Do not edit.
#include "platform/assets.hpp"

namespace {
${arrays}
const tarnwick::platform::Asset kAssets[] = {
${table}};
}  // namespace

std::span<const tarnwick::platform::Asset> tarnwick::platform::ui_assets() { return kAssets; }
`;
writeFileSync(out + '.tmp', source);
renameSync(out + '.tmp', out);
console.log(`embed-assets: ${files.length} files`);
