import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';

export default defineConfig(({ mode }) => ({
  plugins: [svelte()],
  // Component tests mount Svelte in jsdom, which needs its browser build rather than the server one.
  resolve: mode === 'test' ? { conditions: ['browser'] } : undefined,
  base: '/',
  build: {
    target: 'es2022',
    assetsInlineLimit: 0,
    // Every screen is a chunk of its own. Their styles (6 KB compressed in all) go in one stylesheet that the
    // page links itself: it loads beside the first script, and no screen's code then waits for a stylesheet
    // of its own before it can show.
    cssCodeSplit: false,
    chunkSizeWarningLimit: 600,
  },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.ts'],
  },
}));
