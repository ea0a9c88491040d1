// The route list and how a location's path maps onto it; free of the UI framework, so the page's first
// script can read the route before the screens load.
export const ROUTES = ['/', '/category', '/history', '/login'] as const;
export type RoutePath = (typeof ROUTES)[number];

/** The route a location's path names: the window opens "/index.html", which is the home route. */
export function routeOf(pathname: string): string {
  return pathname === '/index.html' ? '/' : pathname;
}

export function isRoute(path: string): path is RoutePath {
  return (ROUTES as readonly string[]).includes(path);
}
