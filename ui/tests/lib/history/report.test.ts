import { describe, expect, it } from 'vitest';
import type { HistoryRecord } from '../../../src/lib/commands';
import { formatMinutes, formatReportTotal, hasIncompleteDay, monthlyReport, runDayMachine } from '../../../src/lib/history/report';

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

// "09:00" or "09:00:30" on 2025-12-05 in +09:00.
const at = (action: string, time: string) => ({
  action,
  datetime: `2025-12-05T${time.length === 5 ? `${time}:00` : time}+09:00`,
});

describe('runDayMachine', () => {
  it.each([
    ['a full day with a break', [at('in', '09:00'), at('break', '12:00'), at('back', '13:00'), at('out', '18:00')], 480, 1, false],
    ['a second "in" restarts the session', [at('in', '09:00'), at('in', '10:00'), at('out', '11:00')], 60, 1, true],
    ['"out" closes an open break', [at('in', '09:00'), at('break', '10:00'), at('out', '11:00')], 60, 1, false],
    ['"in" alone', [at('in', '09:00')], 0, 0, true],
    ['ends on a break', [at('in', '09:00'), at('out', '10:00'), at('in', '11:00'), at('break', '12:00')], 60, 1, true],
    ['"back" without "break" is ignored', [at('in', '09:00'), at('back', '10:00'), at('out', '11:00')], 120, 1, false],
    ['"break" while idle is ignored', [at('break', '08:00'), at('in', '09:00'), at('out', '10:00')], 60, 1, false],
    ['"log" and unknown actions are ignored', [at('in', '09:00'), at('log', '09:30'), at('OUT', '10:00'), at('out', '11:00')], 120, 1, false],
    ['unsorted input', [at('out', '18:00'), at('back', '13:00'), at('in', '09:00'), at('break', '12:00')], 480, 1, false],
    ['two sessions', [at('in', '09:00'), at('out', '12:00'), at('in', '13:00'), at('out', '17:00')], 420, 2, false],
    ['rounds the day, not each session', [at('in', '09:00:00'), at('out', '09:00:30'), at('in', '10:00:00'), at('out', '10:00:30')], 1, 2, false],
    [
      'orders by instant, not by text',
      [{ action: 'out', datetime: '2025-12-05T01:00:00Z' }, { action: 'in', datetime: '2025-12-05T09:00:00+09:00' }],
      60,
      1,
      false,
    ],
    ['skips an unreadable time', [at('in', '09:00'), { action: 'out', datetime: 'garbage' }, at('out', '11:00')], 120, 1, false],
  ])('%s', (_name, records, minutes, sessions, incomplete) => {
    expect(runDayMachine(records)).toEqual({ minutes, sessions, incomplete });
  });
});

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
