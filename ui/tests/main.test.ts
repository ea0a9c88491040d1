// The page's first script starts the session's round trips before the screens load. It must stay small: one
// value import of the UI framework would put the framework's runtime in front of the first command again.
import { describe, expect, it } from 'vitest';

// The sources as text, by their path in src/ ("lib/startup.ts").
const SOURCES = Object.fromEntries(
  Object.entries(import.meta.glob('../src/**/*.ts', { query: '?raw', import: 'default', eager: true })).map(
    ([path, text]) => [path.slice('../src/'.length), text as string],
  ),
);
// Value imports and re-exports; `import type` and `export type` vanish from the built script.
const STATIC_IMPORT = /^\s*(?:import|export)\s+(?!type\b)(?:[^'";]*?\sfrom\s+)?['"]([^'"]+)['"]/gm;

/** `spec` ("./routes", "../lib/auth") taken from the folder of `from`, as a path in src/. */
function pathOf(from: string, spec: string): string {
  const parts = from.split('/').slice(0, -1);
  for (const part of spec.split('/')) {
    if (part === '..') parts.pop();
    else if (part !== '.') parts.push(part);
  }
  const path = parts.join('/');
  return path.endsWith('.ts') || path.endsWith('.svelte') ? path : `${path}.ts`;
}

/** Every module the file's static value imports reach, as written ("svelte/store") or as a path in src/. */
function reachedFrom(file: string, seen = new Set<string>()): Set<string> {
  for (const [, spec] of (SOURCES[file] ?? '').matchAll(STATIC_IMPORT)) {
    const name = spec.startsWith('.') ? pathOf(file, spec) : spec;
    if (seen.has(name)) continue;
    seen.add(name);
    if (spec.startsWith('.')) reachedFrom(name, seen);
  }
  return seen;
}

describe("the page's first script", () => {
  it('reaches the session start and nothing of the UI framework', () => {
    const reached = [...reachedFrom('main.ts')];
    expect(reached).toContain('lib/startup.ts');
    expect(reached.filter((m) => m.startsWith('svelte') || m.endsWith('.svelte'))).toEqual([]);
  });
});
