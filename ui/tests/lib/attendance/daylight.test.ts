// The streak, the week, the heat map and the day machine in a zone whose clocks change: Berlin, around the
// last Sundays of March (23 hours) and October (25 hours) 2026. The zone is set before any date is made;
// Node takes a new TZ at once; the zone before is put back for whatever runs next in this process.
const env = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env;
const zoneBefore = env.TZ;
env.TZ = 'Europe/Berlin';

import { afterAll, describe, expect, it } from 'vitest';
import { replay, MINUTE } from '../../../src/lib/attendance/machine';
import { activityMap, currentStreak, heatMap, recordedNow, weekStrip, workDayAt } from '../../../src/lib/clock/timeclock';
import { noonOf } from '../../../src/lib/attendance/days';

afterAll(() => {
  if (zoneBefore === undefined) delete env.TZ;
  else env.TZ = zoneBefore;
});

const local = (m: number, d: number, h: number, min = 0) => new Date(2026, m - 1, d, h, min);
const rec = (m: number, d: number, h: number, action = 'in') => recordedNow(1, action, local(m, d, h));

describe('in Europe/Berlin', () => {
  it('is really there', () => {
    expect([local(3, 28, 12).getTimezoneOffset(), local(3, 29, 12).getTimezoneOffset(), local(10, 25, 12).getTimezoneOffset()]).toEqual([-60, -120, -60]);
    expect(rec(3, 29, 12).datetime).toBe('2026-03-29T12:00:00+02:00');
  });

  it.each([
    // Half an hour into the day after the change: 24 hours back is two calendar days back in March.
    ['after the 23-hour day', local(3, 30, 0, 30), [rec(3, 28, 9), rec(3, 29, 9), rec(3, 30, 0)], 3],
    ['late on the 23-hour day', local(3, 29, 23, 30), [rec(3, 27, 23), rec(3, 28, 23), rec(3, 29, 1)], 3],
    ['after the 25-hour day', local(10, 26, 0, 30), [rec(10, 24, 9), rec(10, 25, 9), rec(10, 26, 0)], 3],
    ['late on the 25-hour day', local(10, 25, 23, 30), [rec(10, 23, 23), rec(10, 24, 23), rec(10, 25, 0)], 3],
    ['a gap is still a gap', local(10, 26, 0, 30), [rec(10, 24, 9), rec(10, 26, 0)], 1],
  ])('the streak %s', (_, now, records, streak) => {
    expect(currentStreak(activityMap(records), noonOf(workDayAt(now)))).toBe(streak);
  });

  it('keeps the week and the month whole', () => {
    const activity = activityMap([rec(3, 23, 9), rec(3, 29, 23), rec(3, 30, 1)]);
    const week = weekStrip(activity, noonOf(workDayAt(local(3, 29, 23, 30))));
    expect(week.map((d) => `${d.date.slice(8)}${d.active ? '*' : ''}`)).toEqual(['23*', '24', '25', '26', '27', '28', '29*']);
    const march = heatMap(2026, 3, activity, noonOf('2026-03-30'));
    expect([march.leading, march.cells.length]).toEqual([6, 31]);
    expect(march.cells.filter((c) => c.count > 0).map((c) => c.day)).toEqual([23, 29, 30]);
    expect(march.cells.find((c) => c.isToday)?.day).toBe(30);
    const october = heatMap(2026, 10, activityMap([rec(10, 25, 2), rec(10, 25, 2), rec(10, 26, 2)]), noonOf('2026-10-25'));
    expect(october.cells.slice(24, 26).map((c) => [c.day, c.count])).toEqual([[25, 2], [26, 1]]);
  });

  it('moves the boundary with the wall clock, not with UTC', () => {
    // 04:30 on the morning after each change is still the day before with a 05:00 boundary.
    const prefs = { day_boundary: '05:00' };
    expect([workDayAt(local(3, 30, 4, 30), prefs), workDayAt(local(10, 26, 4, 30), prefs), workDayAt(local(3, 30, 5, 0), prefs)]).toEqual(['2026-03-29', '2026-10-25', '2026-03-30']);
    const early = activityMap([rec(3, 29, 4), rec(3, 29, 6)], prefs);
    expect(Object.fromEntries(early)).toEqual({ '2026-03-28': 1, '2026-03-29': 1 });
  });

  it.each([
    // 22:00 to 06:00 on the wall is 7 hours when the clocks go forward and 9 when they go back; the late night
    // (22:00–05:00 on the wall) is 6 and 8.
    ['in spring', [rec(3, 28, 22), rec(3, 29, 6, 'out')], '2026-03-28', 420, 360],
    ['in autumn', [rec(10, 24, 22), rec(10, 25, 6, 'out')], '2026-10-24', 540, 480],
  ])('a night shift across the change %s counts the hours that passed', (_, records, day, worked, night) => {
    const tally = replay(records).days.get(day)!;
    expect([tally.workedMs / MINUTE, tally.nightMs / MINUTE]).toEqual([worked, night]);
  });
});
