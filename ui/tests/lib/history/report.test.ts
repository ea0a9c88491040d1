import { describe, expect, it } from 'vitest';
import type { HistoryRecord } from '../../../src/lib/commands';
import { contextMonths, formatMinutes, formatReportTotal, hasIncompleteDay, monthlyReport } from '../../../src/lib/history/report';
import { DEFAULT_PREFERENCES } from '../../../src/lib/preferences';

let nextId = 1;
function rec(fields: Partial<HistoryRecord>): HistoryRecord {
  return {
    id: nextId++,
    action: 'in',
    date: '2025-12-05',
    memo: '',
    datetime: '2025-12-05T09:00:00+09:00',
    created_at: '',
    updated_at: '',
    ...fields,
  };
}

describe('formatMinutes', () => {
  it.each([
    [0, '0分'],
    [45, '45分'],
    [90, '1時間30分'],
    [480, '8時間'],
    [59.6, '1時間'],
  ])('%s → %s', (minutes, expected) => {
    expect(formatMinutes(minutes)).toBe(expected);
  });
});

describe('monthlyReport', () => {
  const month = [
    rec({ category_id: 2, category_type: 'one_shot', unit: 'km', action: 'log', value: 0.1, date: '2025-12-01' }),
    rec({ category_id: 1, category_type: 'duration', category_name: '仕事', category_color: '#ff0000', date: '2025-12-03', action: 'in', datetime: '2025-12-03T10:00:00+09:00' }),
    rec({ category_id: 1, category_type: 'duration', date: '2025-12-01', action: 'in', datetime: '2025-12-01T09:00:00+09:00' }),
    rec({ category_id: 1, category_type: 'duration', date: '2025-12-01', action: 'out', datetime: '2025-12-01T17:00:00+09:00' }),
    rec({ category_id: 2, category_type: 'one_shot', action: 'in', value: 100 }),
    rec({ category_id: 2, category_type: 'one_shot', action: 'log' }),
    rec({ category_id: 1, category_type: 'duration', date: '2025-12-02', action: 'in', datetime: '2025-12-02T09:00:00+09:00' }),
    rec({ category_id: 3, category_name: '型なし', action: 'log', value: 5 }),
    rec({ action: 'in' }),
    rec({ category_id: 2, category_type: 'one_shot', action: 'log', value: 0.2 }),
    rec({ category_id: 1, category_type: 'duration', date: '2025-12-03', action: 'out', datetime: '2025-12-03T10:45:00+09:00' }),
  ];

  it('sums one-shot logs and works out duration days, per category in order of first appearance', () => {
    const report = monthlyReport(month);
    expect(report).toEqual([
      { id: 2, name: 'Unknown', type: 'one_shot', color: '#888888', unit: 'km', total: 0.1 + 0.2, activeDays: 0, days: [] },
      {
        id: 1,
        name: '仕事',
        type: 'duration',
        color: '#ff0000',
        unit: null,
        total: 525,
        activeDays: 2,
        days: [
          { date: '2025-12-01', minutes: 480, sessions: 1, incomplete: false },
          { date: '2025-12-02', minutes: 0, sessions: 0, incomplete: true },
          { date: '2025-12-03', minutes: 45, sessions: 1, incomplete: false },
        ],
      },
    ]);
    expect(report.map(hasIncompleteDay)).toEqual([false, true]);
    expect(report.map(formatReportTotal)).toEqual(['0.3 km', '8時間45分']);
  });

  it('is empty when no record has both a category and its type', () => {
    expect(monthlyReport([rec({ category_id: 3 }), rec({ category_type: 'duration' })])).toEqual([]);
  });
});

describe('formatReportTotal', () => {
  it.each([
    ['duration', 90, null, '1時間30分'],
    ['one_shot', 3, null, '3'],
    ['one_shot', 2.5, '回', '2.5 回'],
    ['one_shot', 1234567.89, 'pages', '1234567.89 pages'],
    ['one_shot', 0, '', '0'],
  ])('%s %s %s → %s', (type, total, unit, expected) => {
    expect(formatReportTotal({ type, total, unit })).toBe(expected);
  });
});

describe('contextMonths', () => {
  const open = [rec({ category_id: 1, category_type: 'duration', date: '2025-11-30', datetime: '2025-11-30T22:00:00+09:00', action: 'in' })];
  const closed = [...open, rec({ category_id: 1, category_type: 'duration', date: '2025-11-30', datetime: '2025-11-30T23:00:00+09:00', action: 'out' })];
  const at = (p: object) => ({ ...DEFAULT_PREFERENCES, ...p });
  it.each<[string, number, number, HistoryRecord[], object, string, [number, number][]]>([
    // 2025-12-01 is a Monday, 2025-11-01 a Saturday.
    ['a month that begins its first week', 2025, 12, [], {}, '2026-01-05', []],
    ['a week begun in the month before', 2025, 11, closed, {}, '2026-01-05', [[2025, 10]]],
    ['a session open at the end', 2025, 11, open, {}, '2026-01-05', [[2025, 10], [2025, 12]]],
    ['a session open at the end, the next month not yet begun', 2025, 11, open, {}, '2025-11-30', [[2025, 10]]],
    ['a boundary reaching into the next month', 2025, 12, [], { day_boundary: '05:00' }, '2026-01-05', [[2026, 1]]],
    ['weeks from Saturday', 2025, 11, closed, { week_start: 6 }, '2026-01-05', []],
  ])('%s', (_, year, month, records, p, today, expected) => {
    expect(contextMonths(year, month, records, at(p), today).map((m) => [m.year, m.month])).toEqual(expected);
  });
});
