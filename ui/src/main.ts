// The page starts in two steps: this small script asks the program to restore the session, then loads the
// screens; the session's round trips overlap loading and building the page.
import { get } from 'svelte/store';
import { beginSessionRestore } from './lib/guard';
import { currentPath, isRoute } from './lib/router';

// Every screen but sign-in restores the session first.
const path = get(currentPath);
if (path !== '/login' && isRoute(path)) beginSessionRestore();

import('./screens')
  .then(({ start }) => start(document.getElementById('app')!))
  .catch((error) => console.error('画面の読み込みに失敗しました:', error));
