// The current route, on the History API.
import { writable } from 'svelte/store';
import { routeOf } from './routes';

export const currentPath = writable(typeof location === 'undefined' ? '/' : routeOf(location.pathname));

export function navigate(path: string, options: { replace?: boolean } = {}): void {
  if (options.replace) history.replaceState(null, '', path);
  else history.pushState(null, '', path);
  currentPath.set(routeOf(location.pathname));
}

/** Follows the back and forward buttons; call once at start. */
export function startRouter(): () => void {
  if (location.pathname === '/index.html') history.replaceState(null, '', '/');
  currentPath.set(routeOf(location.pathname));
  const onPop = () => currentPath.set(routeOf(location.pathname));
  window.addEventListener('popstate', onPop);
  return () => window.removeEventListener('popstate', onPop);
}
