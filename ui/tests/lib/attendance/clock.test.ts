import { afterEach, describe, expect, it } from 'vitest';
import { everyMinute, pageClock, systemClock, type Clock, type Visibility } from '../../../src/lib/attendance/clock';
import { manualClock } from '../../support/clock';


function manualVisibility(visible = true) {
  let shown = visible;
  const listeners = new Set<() => void>();
  const visibility: Visibility = { visible: () => shown, subscribe: (fn) => (listeners.add(fn), () => listeners.delete(fn)) };
  return { visibility, set: (v: boolean) => ((shown = v), listeners.forEach((fn) => fn())), listeners };
}

const T0 = Date.UTC(2026, 0, 5, 9, 0, 40); // 40 s into a minute

describe('the minute tick', () => {
  it('ticks at the start of each minute while visible', () => {
    const { clock, advance } = manualClock(T0);
    const ticks: number[] = [];
    everyMinute((t) => ticks.push((t - T0) / 1000), clock, manualVisibility().visibility);
    advance(19_000);
    expect(ticks).toEqual([]);
    advance(1_000 + 120_000);
    expect(ticks).toEqual([20, 80, 140]);
  });

  it('sets no timer while hidden, and catches up at once when shown again', () => {
    const { clock, advance, pending } = manualClock(T0);
    const { visibility, set } = manualVisibility();
    const ticks: number[] = [];
    everyMinute((t) => ticks.push((t - T0) / 1000), clock, visibility);
    set(false);
    expect(pending()).toBe(0);
    advance(600_000);
    expect(ticks).toEqual([]);
    set(true);
    expect(ticks).toEqual([600]);
    advance(20_000);
    expect(ticks).toEqual([600, 620]);
  });

  it('stops for good', () => {
    const { clock, advance, pending } = manualClock(T0);
    const { visibility, set, listeners } = manualVisibility();
    const ticks: number[] = [];
    const stop = everyMinute((t) => ticks.push(t), clock, visibility);
    stop();
    set(true);
    advance(600_000);
    expect([ticks.length, pending(), listeners.size]).toEqual([0, 0, 0]);
  });
});

describe('the page clock', () => {
  afterEach(() => {
    delete window.__tarnwickTestClock;
    Object.defineProperty(navigator, 'webdriver', { value: false, configurable: true });
  });

  it('is the system clock unless the window is driven by WebDriver and a test installed one', () => {
    const installed = manualClock(T0).clock;
    window.__tarnwickTestClock = installed;
    expect(pageClock()).toBe(systemClock);
    Object.defineProperty(navigator, 'webdriver', { value: true, configurable: true });
    expect(pageClock()).toBe(installed);
    window.__tarnwickTestClock = { now: () => 0 } as unknown as Clock;
    expect(pageClock()).toBe(systemClock);
  });
});
