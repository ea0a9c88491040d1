// The page starts in two steps: this small script asks the program to restore the session, then loads the
// screens; the session's round trips overlap loading and building the page. It imports nothing of the UI
// framework, so it is small and runs as soon as it arrives.
import { isRoute, routeOf } from './lib/routes';
import { beginSessionRestore } from './lib/startup';

// Every screen but sign-in restores the session first.
const path = routeOf(location.pathname);
if (path !== '/login' && isRoute(path)) beginSessionRestore();

import('./screens')
  .then(({ start }) => start(document.getElementById('app')!))
  .catch((error) => console.error('画面の読み込みに失敗しました:', error));
