// The screens, one entry each: the path, how its code loads, whether the header offers it and how a
// signed-in screen guards itself. The router, the header and the page's first script all read this table,
// so adding a screen is one entry here. It stays free of the UI framework (a screen is only a loader), so the
// first script can read it before the screens load.
import type { Component } from 'svelte';

export interface Route {
  path: string;
  /** Loads the screen's code. The first script starts this for the route the window opens on. */
  screen: () => Promise<{ default: Component }>;
  /** The label of the header's button to the screen; the header offers only these. */
  nav?: string;
  /**
   * A signed-in screen: the session is restored before it shows anything, and it shows under the header.
   * `registerListeners` also registers the backend's sign-in events; `replaceOnSignOut` replaces the history
   * entry (rather than pushing one) when a sign-out sends the user to the sign-in screen. A route without a
   * guard is public and shows alone.
   */
  guard?: { registerListeners?: boolean; replaceOnSignOut?: boolean };
}

export const ROUTES: readonly Route[] = [
  {
    path: '/',
    screen: () => import('../routes/Home.svelte'),
    guard: { registerListeners: true, replaceOnSignOut: true },
  },
  { path: '/category', screen: () => import('../routes/Category.svelte'), nav: 'カテゴリー', guard: {} },
  { path: '/history', screen: () => import('../routes/History.svelte'), nav: '履歴', guard: {} },
  { path: '/login', screen: () => import('../routes/Login.svelte') },
];

/** Starts loading every screen's code, so that a later change of screen finds it loaded. */
export function preloadScreens(): void {
  for (const route of ROUTES) route.screen().catch(() => {}); // a screen that cannot load is reported when opened
}

/** The screens the header offers, in the table's order. */
export const NAV_ROUTES = ROUTES.filter((r): r is Route & { nav: string } => r.nav !== undefined);

/** The route a location's path names: the window opens "/index.html", which is the home route. */
export function routeOf(pathname: string): string {
  return pathname === '/index.html' ? '/' : pathname;
}

/** The table's entry for a path; none for a path that is not a screen (the error page shows). */
export function findRoute(path: string): Route | undefined {
  return ROUTES.find((r) => r.path === path);
}
