import { describe, expect, it } from 'vitest';
import {
  forgottenClockOuts, lookbackMonths, noticeKey, prunedDismissals, visibleNotices,
} from '../../../src/lib/clock/lookback';
import { DEFAULT_PREFERENCES } from '../../../src/lib/preferences';

// Local calendar dates, so the cases mean the same in every time zone.
const TODAY = new Date(2026, 11, 3, 9, 0); // 2026-12-03: the window reaches back into November

const rec = (date: string, time: string, action: string, category_id = 1, category_type = 'duration') => ({
  date,
  datetime: `${date}T${time}:00+09:00`,
  action,
  category_id,
  category_type,
  category_name: category_id === 1 ? '仕事' : '勉強',
});

describe('forgottenClockOuts', () => {
  it.each([
    ['left working on the last day of the previous month', [rec('2026-11-30', '09:00', 'in')], [['2026-11-30', '09:00', 'Working']]],
    ['left on a break', [rec('2026-12-02', '09:00', 'in'), rec('2026-12-02', '12:00', 'break')], [['2026-12-02', '12:00', 'OnBreak']]],
    ['closed the same day', [rec('2026-12-02', '09:00', 'in'), rec('2026-12-02', '18:00', 'out')], []],
    ['closed the next day by a correcting out', [rec('2026-12-01', '09:00', 'in'), rec('2026-12-02', '08:00', 'out')], []],
    ['closed today by a correcting out', [rec('2026-12-02', '09:00', 'in'), rec('2026-12-03', '08:00', 'out')], []],
    ['started again on a later day without an out', [rec('2026-12-01', '09:00', 'in'), rec('2026-12-02', '09:00', 'in'), rec('2026-12-02', '17:00', 'out')], [['2026-12-01', '09:00', 'Working']]],
    ['working since this morning', [rec('2026-12-03', '08:00', 'in')], []],
    ['older than the window', [rec('2026-11-25', '09:00', 'in')], []],
    ['a one-shot log', [rec('2026-12-02', '09:00', 'log', 2, 'one_shot')], []],
    ['an unreadable date-time after the in', [rec('2026-12-02', '09:00', 'in'), { ...rec('2026-12-02', '18:00', 'out'), datetime: 'garbage' }], [['2026-12-02', '09:00', 'Working']]],
  ])('%s', (_, records, expected) => {
    const found = forgottenClockOuts(records, TODAY);
    expect(found.map((f) => [f.date, f.datetime.slice(11, 16), f.state])).toEqual(expected);
  });

  // The notice is for a session left open longer than the limit, not for one begun on an earlier date.
  it.each<[string, ReturnType<typeof rec>[], Date, object, string[][]]>([
    ['a night shift still under way', [rec('2026-12-02', '22:00', 'in')], new Date(2026, 11, 3, 1, 0), {}, []],
    ['open for 17 hours', [rec('2026-12-02', '16:00', 'in')], new Date(2026, 11, 3, 9, 0), {}, [['2026-12-02', '16:00', 'Working']]],
    ['open for 17 hours, within a longer limit', [rec('2026-12-02', '16:00', 'in')], new Date(2026, 11, 3, 9, 0), { forgotten_clock_out_hours: 20 }, []],
    ['a night shift that ended', [rec('2026-12-02', '22:00', 'in'), rec('2026-12-03', '06:00', 'out')], new Date(2026, 11, 3, 9, 0), {}, []],
  ])('%s', (_, records, now, prefs, expected) => {
    // These cases are in the machine's own zone, so "now" and the records mean the same moments.
    const local = records.map((r) => ({ ...r, datetime: r.datetime.replace('+09:00', '') }));
    const found = forgottenClockOuts(local, now, { ...DEFAULT_PREFERENCES, ...prefs });
    expect(found.map((f) => [f.date, f.datetime.slice(11, 16), f.state])).toEqual(expected);
  });

  it('keeps categories apart and orders the notices by time, whatever order the records came in', () => {
    const found = forgottenClockOuts(
      [rec('2026-12-02', '10:00', 'in', 2), rec('2026-12-01', '09:00', 'in', 1), rec('2026-12-02', '09:30', 'out', 1)],
      TODAY,
    );
    expect(found).toEqual([
      { categoryId: 2, categoryName: '勉強', date: '2026-12-02', datetime: '2026-12-02T10:00:00+09:00', action: 'in', state: 'Working' },
    ]);
  });
});

describe('the window', () => {
  it.each([
    [new Date(2026, 11, 3), [[2026, 11], [2026, 12]]],
    [new Date(2026, 11, 20), [[2026, 12]]],
    [new Date(2027, 0, 5), [[2026, 12], [2027, 1]]],
  ])('looks at the months from %s', (today, months) => {
    expect(lookbackMonths(today).map((m) => [m.year, m.month])).toEqual(months);
  });
});

describe('dismissing', () => {
  const a = forgottenClockOuts([rec('2026-12-01', '09:00', 'in'), rec('2026-12-02', '09:00', 'in')], TODAY);

  it('hides that day of that category only', () => {
    expect(a.map((n) => n.date)).toEqual(['2026-12-01', '2026-12-02']);
    expect(visibleNotices(a, new Set([noticeKey(a[0])])).map((n) => n.date)).toEqual(['2026-12-02']);
  });

  it('forgets dismissals whose day has left the window', () => {
    expect(prunedDismissals(['1@2026-11-20', '1@2026-11-26', '2@2026-12-02', 'junk'], TODAY)).toEqual(['1@2026-11-26', '2@2026-12-02']);
  });
});
