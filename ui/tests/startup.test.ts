// The page's first script starts the session's round trips before the screens load. It must stay small: one
// value import of the UI framework would put the framework's runtime in front of the first command again.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const SRC = resolve(__dirname, '../src');
// Value imports and re-exports; `import type` and `export type` vanish from the built script.
const STATIC_IMPORT = /^\s*(?:import|export)\s+(?!type\b)(?:[^'";]*?\sfrom\s+)?['"]([^'"]+)['"]/gm;

/** Every module the file's static value imports reach, as written ("svelte/store") or as a path in src/. */
function reachedFrom(file: string, seen = new Set<string>()): Set<string> {
  for (const [, spec] of readFileSync(file, 'utf8').matchAll(STATIC_IMPORT)) {
    if (!spec.startsWith('.')) {
      seen.add(spec);
      continue;
    }
    const target = resolve(dirname(file), spec.endsWith('.ts') ? spec : `${spec}.ts`);
    const name = target.slice(SRC.length + 1);
    if (seen.has(name)) continue;
    seen.add(name);
    reachedFrom(target, seen);
  }
  return seen;
}

describe("the page's first script", () => {
  it('reaches the session start and nothing of the UI framework', () => {
    const reached = [...reachedFrom(resolve(SRC, 'main.ts'))];
    expect(reached).toContain('lib/startup.ts');
    expect(reached.filter((m) => m.startsWith('svelte') || m.endsWith('.svelte'))).toEqual([]);
  });
});
