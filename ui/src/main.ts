// The page starts in two steps: this small script asks the program to restore the session, then loads the
// screens; the session's round trips overlap loading and building the page. It imports nothing of the UI
// framework, so it is small and runs as soon as it arrives.
import { findRoute, routeOf } from './lib/routes';
import { beginSessionRestore } from './lib/startup';

const route = findRoute(routeOf(location.pathname));
// Every signed-in screen restores the session first.
if (route?.guard) beginSessionRestore();
// The screen's own code loads beside the frame's rather than after it; the frame asks for the same module.
route?.screen().catch(() => {}); // the frame reports a screen that cannot load

import('./screens')
  .then(({ start }) => start(document.getElementById('app')!))
  .catch((error) => console.error('画面の読み込みに失敗しました:', error));
