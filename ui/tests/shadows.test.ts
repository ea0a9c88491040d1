// The window paints on the CPU, where a shadow blurred by less than 4px is drawn the slow way over its whole
// box: the time clock's cards with a 2px blur made a change over the whole window cost 85 ms to paint
// instead of 20. A shadow is either hard (blur 0) or blurred by 4px or more.
import { describe, expect, it } from 'vitest';

// Read from the disk: the test run hands a stylesheet imported as text over empty. (The UI's types know no
// Node; these two calls are all the test needs of it.)
interface Fs {
  readdirSync(path: string, options: { recursive: true; encoding: 'utf8' }): string[];
  readFileSync(path: string, encoding: 'utf8'): string;
}
const fs = (globalThis as unknown as { process: { getBuiltinModule(name: 'node:fs'): Fs } }).process.getBuiltinModule('node:fs');
const SRC = 'src'; // the test run starts in ui/
const SOURCES = fs
  .readdirSync(SRC, { recursive: true, encoding: 'utf8' })
  .filter((path) => path.endsWith('.svelte') || path.endsWith('.css'))
  .map((path) => [path, fs.readFileSync(`${SRC}/${path}`, 'utf8')] as const);

/** The value of every box-shadow, and of every custom property named like a shadow, in `css`. */
function shadowValues(css: string): string[] {
  const values = [];
  for (const [, value] of css.matchAll(/(?:box-shadow|--[\w-]*shadow[\w-]*)\s*:\s*([^;{}]+)/g)) values.push(value.trim());
  return values;
}

/** The blur radii in px of a shadow value's layers; a layer that is only a var() is left out. */
function blurRadii(value: string): number[] {
  const radii = [];
  // Layers are separated by commas outside parentheses.
  for (const layer of value.split(/,(?![^(]*\))/)) {
    const lengths = [...layer.replace(/rgba?\([^)]*\)|var\([^)]*\)|#\w+|\binset\b/g, ' ').matchAll(/(-?[\d.]+)(px|rem)?\b/g)];
    if (lengths.length < 3) continue;
    const [, n, unit] = lengths[2];
    radii.push(Number(n) * (unit === 'rem' ? 16 : 1));
  }
  return radii;
}

describe('shadows', () => {
  it('reads the blur of each layer', () => {
    expect(blurRadii('0 1px 0 rgb(0 0 0 / 0.04), 0 4px 16px rgb(15 23 42 / 0.06)')).toEqual([0, 16]);
    expect(blurRadii('inset 0 0 0 1px #fcd34d')).toEqual([0]);
    expect(blurRadii('0 0.0625rem 0.125rem #000')).toEqual([2]);
    expect(blurRadii('0 0 0 2px var(--swatch)')).toEqual([0]);
    expect(blurRadii('var(--shadow)')).toEqual([]);
  });

  it('are hard or blurred by 4px or more', () => {
    const slow = SOURCES.flatMap(([path, text]) =>
      shadowValues(text)
        .filter((value) => blurRadii(value).some((blur) => blur > 0 && blur < 4))
        .map((value) => `${path}: ${value}`),
    );
    expect(slow).toEqual([]);
  });
});
