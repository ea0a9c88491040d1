// The clock the time clock's running time reads, and the minute tick that moves it on while the window is
// visible. Both are passed in, so tests move time by hand instead of waiting for it.

export interface Clock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface Visibility {
  visible(): boolean;
  /** Calls `fn` whenever visibility changes; returns the unsubscribe. */
  subscribe(fn: () => void): () => void;
}

export const systemClock: Clock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export const documentVisibility: Visibility = {
  visible: () => typeof document === 'undefined' || document.visibilityState !== 'hidden',
  subscribe(fn) {
    if (typeof document === 'undefined') return () => {};
    document.addEventListener('visibilitychange', fn);
    return () => document.removeEventListener('visibilitychange', fn);
  },
};

declare global {
  interface Window {
    /** Set by an end-to-end test in a window driven by WebDriver: the clock the page then reads. */
    __tarnwickTestClock?: Clock;
  }
}

/**
 * The page's clock: the system's, or, in a window driven by WebDriver (where `navigator.webdriver` is set),
 * the one an end-to-end test has installed. A window started normally cannot be driven, so there it is
 * always the system's.
 */
export function pageClock(): Clock {
  if (typeof window === 'undefined' || typeof navigator === 'undefined' || navigator.webdriver !== true) return systemClock;
  const installed = window.__tarnwickTestClock;
  const usable =
    installed && typeof installed.now === 'function' && typeof installed.setTimeout === 'function' && typeof installed.clearTimeout === 'function';
  return usable ? installed : systemClock;
}

const MINUTE = 60_000;

/**
 * Calls `tick(now)` at the start of every minute of `clock` while the page is visible, and at once when it
 * becomes visible again. Hidden, it sets no timer at all. Returns the stop.
 */
export function everyMinute(tick: (now: number) => void, clock: Clock = systemClock, visibility: Visibility = documentVisibility): () => void {
  let timer: unknown = null;
  let stopped = false;
  const cancel = () => {
    if (timer !== null) clock.clearTimeout(timer);
    timer = null;
  };
  const schedule = () => {
    cancel();
    if (stopped || !visibility.visible()) return;
    const now = clock.now();
    timer = clock.setTimeout(() => {
      timer = null;
      tick(clock.now());
      schedule();
    }, MINUTE - (((now % MINUTE) + MINUTE) % MINUTE));
  };
  const unsubscribe = visibility.subscribe(() => {
    if (visibility.visible()) {
      tick(clock.now());
      schedule();
    } else cancel();
  });
  schedule();
  return () => {
    stopped = true;
    cancel();
    unsubscribe();
  };
}
