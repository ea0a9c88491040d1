// The four routes, on the History API. The window opens "/index.html", which is the home route.
import { writable } from 'svelte/store';

export const ROUTES = ['/', '/category', '/history', '/login'] as const;
export type RoutePath = (typeof ROUTES)[number];

function normalise(pathname: string): string {
  return pathname === '/index.html' ? '/' : pathname;
}

export const currentPath = writable(typeof location === 'undefined' ? '/' : normalise(location.pathname));

export function isRoute(path: string): path is RoutePath {
  return (ROUTES as readonly string[]).includes(path);
}

export function navigate(path: string, options: { replace?: boolean } = {}): void {
  if (options.replace) history.replaceState(null, '', path);
  else history.pushState(null, '', path);
  currentPath.set(normalise(location.pathname));
}

/** Follows the back and forward buttons; call once at start. */
export function startRouter(): () => void {
  if (location.pathname === '/index.html') history.replaceState(null, '', '/');
  currentPath.set(normalise(location.pathname));
  const onPop = () => currentPath.set(normalise(location.pathname));
  window.addEventListener('popstate', onPop);
  return () => window.removeEventListener('popstate', onPop);
}
