import { describe, expect, it } from 'vitest';
import type { HistoryRecord } from '../../../src/lib/commands';
import { monthReport } from '../../../src/lib/history/report';
import { DEFAULT_PREFERENCES, type Preferences } from '../../../src/lib/preferences';

let nextId = 1;
const record = (datetime: string, action: string, category_id: number): HistoryRecord => ({
  id: nextId++,
  action,
  date: datetime.slice(0, 10),
  datetime,
  memo: '',
  created_at: '',
  updated_at: '',
  category_id,
  category_type: 'duration',
  category_name: category_id === 1 ? '仕事' : '勉強',
});
/** A shift on a day of 2025-12 ("05") or a full date ("2025-11-30"): from–to in +09:00, to past 24:00 for the next morning. */
function shift(day: string, from: string, to: string, category = 1, breaks: [string, string][] = []): HistoryRecord[] {
  const date = day.length === 2 ? `2025-12-${day}` : day;
  const time = (t: string) => {
    const [h, m] = t.split(':').map(Number);
    const next = h >= 24;
    const d = new Date(Date.UTC(Number(date.slice(0, 4)), Number(date.slice(5, 7)) - 1, Number(date.slice(8, 10)) + (next ? 1 : 0)));
    return `${d.toISOString().slice(0, 10)}T${String(next ? h - 24 : h).padStart(2, '0')}:${String(m).padStart(2, '0')}:00+09:00`;
  };
  return [
    record(time(from), 'in', category),
    ...breaks.flatMap(([b, e]) => [record(time(b), 'break', category), record(time(e), 'back', category)]),
    record(time(to), 'out', category),
  ];
}
const days = (list: string[], from: string, to: string) => list.flatMap((d) => shift(d, from, to));
const prefs = (p: Partial<Preferences> = {}): Preferences => ({ ...DEFAULT_PREFERENCES, ...p });
const december = (records: HistoryRecord[], p?: Partial<Preferences>, context: HistoryRecord[] = []) =>
  monthReport(records, prefs(p), { year: 2025, month: 12, context }).attendance;

// 2025-12-01 is a Monday.
const MON_FRI = ['01', '02', '03', '04', '05'];

describe('overtime', () => {
  it.each<[string, HistoryRecord[], Partial<Preferences>, { worked: number; daysWorked: number; target: number; overtime: number }]>([
    ['9 h × 5 days: an hour a day', days(MON_FRI, '09:00', '18:00'), {}, { worked: 2700, daysWorked: 5, target: 2400, overtime: 300 }],
    ['8 h × 6 days in one week: the sixth day is weekly overtime', days([...MON_FRI, '06'], '09:00', '17:00'), {}, { worked: 2880, daysWorked: 6, target: 2880, overtime: 480 }],
    // Daily overtime (5 h) is not counted again towards the week: 40 regular hours, then 5 more on Saturday.
    ['9 h × 5 days and 5 h on Saturday', [...days(MON_FRI, '09:00', '18:00'), ...shift('06', '09:00', '14:00')], {}, { worked: 3000, daysWorked: 6, target: 2880, overtime: 600 }],
    ['8 h × 6 days across two weeks', days(['04', '05', '06', '07', '08', '09'], '09:00', '17:00'), {}, { worked: 2880, daysWorked: 6, target: 2880, overtime: 0 }],
    ['the same days in a week starting on Thursday', days(['04', '05', '06', '07', '08', '09'], '09:00', '17:00'), { week_start: 4 }, { worked: 2880, daysWorked: 6, target: 2880, overtime: 480 }],
    ['a shorter daily target', days(['01'], '09:00', '17:00'), { daily_target_minutes: 420 }, { worked: 480, daysWorked: 1, target: 420, overtime: 60 }],
  ])('%s', (_, records, p, expected) => {
    expect(december(records, p)).toMatchObject(expected);
  });

  it('puts weekly overtime on the day it arises', () => {
    const result = december([...days(MON_FRI, '09:00', '18:00'), ...shift('06', '09:00', '14:00')]);
    expect(result.days.map((d) => [d.date.slice(8), d.dailyOvertime, d.weeklyOvertime])).toEqual([
      ['01', 60, 0],
      ['02', 60, 0],
      ['03', 60, 0],
      ['04', 60, 0],
      ['05', 60, 0],
      ['06', 0, 300],
    ]);
  });

  it('judges a week begun in the previous month with its days', () => {
    // Monday 2025-12-29 to Saturday 2026-01-03, 8 h each: the sixth day, in January, is weekly overtime.
    const dec = ['2025-12-29', '2025-12-30', '2025-12-31'].flatMap((d) => shift(d, '09:00', '17:00'));
    const jan = ['2026-01-01', '2026-01-02', '2026-01-03'].flatMap((d) => shift(d, '09:00', '17:00'));
    const january = monthReport(jan, prefs(), { year: 2026, month: 1, context: dec }).attendance;
    expect(january).toMatchObject({ worked: 1440, daysWorked: 3, overtime: 480 });
    expect(monthReport(dec, prefs(), { year: 2025, month: 12, context: jan }).attendance).toMatchObject({ worked: 1440, overtime: 0 });
  });
});

describe('worked time, breaks and late night', () => {
  it('counts breaks apart and late night between 22:00 and 05:00', () => {
    const result = december([...shift('01', '09:00', '18:00', 1, [['12:00', '13:00']]), ...shift('02', '21:00', '23:30')]);
    expect(result).toMatchObject({ worked: 630, breaks: 60, night: 90, daysWorked: 2, overtime: 0 });
  });

  it('counts a night shift whole for the evening it began, its late night included', () => {
    const result = december(shift('05', '22:00', '30:00', 1, [['26:00', '27:00']]));
    expect(result.days).toEqual([{ date: '2025-12-05', worked: 420, breaks: 60, target: 480, night: 360, dailyOvertime: 0, weeklyOvertime: 0, overtime: 0 }]);
  });

  it('leaves out a category that is not work time', () => {
    const records = [...shift('01', '09:00', '17:00', 1), ...shift('01', '19:00', '21:00', 2)];
    expect(december(records)).toMatchObject({ worked: 600, overtime: 120 });
    expect(december(records, { excluded_work_category_ids: [2] })).toMatchObject({ worked: 480, overtime: 0, target: 480 });
  });

  it("closes the month's last night shift with the next month's records, and leaves the next month's days out", () => {
    const [start, end] = shift('31', '22:00', '30:00');
    expect(december([start])).toMatchObject({ worked: 0, daysWorked: 0 });
    expect(december([start], {}, [end])).toMatchObject({ worked: 480, daysWorked: 1, night: 420 });
    const report = monthReport([end], prefs(), { year: 2026, month: 1, context: [start] });
    expect(report.attendance).toMatchObject({ worked: 0, daysWorked: 0 });
    expect(report.summaries[0].days).toEqual([{ date: '2026-01-01', minutes: 0, sessions: 0, incomplete: false }]);
  });

  it('keeps the small hours before the boundary on the 1st out of the month', () => {
    const early = shift('2026-01-01', '01:00', '04:00');
    expect(monthReport(early, prefs({ day_boundary: '05:00' }), { year: 2026, month: 1 }).summaries[0].days).toEqual([]);
    expect(december([], { day_boundary: '05:00' }, early)).toMatchObject({ worked: 0 });
    expect(monthReport(shift('31', '09:00', '10:00'), prefs({ day_boundary: '05:00' }), { year: 2025, month: 12, context: early }).attendance).toMatchObject({ worked: 240 });
  });
});
