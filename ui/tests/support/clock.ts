// A page clock moved by hand, for the tests of what runs on timers (the running times, the publisher's minute).
import type { Clock } from '../../src/lib/attendance/clock';

/** A clock moved by hand, with the timers it holds. */
export function manualClock(start: number) {
  let now = start;
  let next = 1;
  const timers = new Map<number, { due: number; fn: () => void }>();
  const clock: Clock = {
    now: () => now,
    setTimeout: (fn, ms) => (timers.set(next, { due: now + ms, fn }), next++),
    clearTimeout: (id) => void timers.delete(id as number),
  };
  const advance = (ms: number) => {
    const end = now + ms;
    for (;;) {
      const due = [...timers].filter(([, t]) => t.due <= end).sort((a, b) => a[1].due - b[1].due)[0];
      if (!due) break;
      timers.delete(due[0]);
      now = due[1].due;
      due[1].fn();
    }
    now = end;
  };
  return { clock, advance, pending: () => timers.size };
}
