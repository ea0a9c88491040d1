import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { HistoryRecord } from '../src/lib/commands';
import {
  actionAfterCategoryChange,
  actionBadgeTone,
  allowedActions,
  composeDateTime,
  daysInMonth,
  deleteSummaryDate,
  formatMinutes,
  formatReportTotal,
  groupByDate,
  hasIncompleteDay,
  historyActionLabel,
  leadingBlankDays,
  monthlyReport,
  parseValue,
  pickerFieldsFrom,
  rowTime,
  runDayMachine,
  shortMonthNames,
  weekdayHeadings,
} from '../src/lib/history';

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

describe('action labels and badges', () => {
  it.each([
    ['in', '開始', 'green'],
    ['break', '休憩開始', 'orange'],
    ['back', '休憩終了', 'teal'],
    ['out', '終了', 'red'],
    ['log', 'ログ', 'purple'],
    ['OUT', 'OUT', 'grey'],
    ['toString', 'toString', 'grey'],
  ])('%s', (action, label, tone) => {
    expect(historyActionLabel(action)).toBe(label);
    expect(actionBadgeTone(action)).toBe(tone);
  });
});

describe('dialog actions', () => {
  it.each([
    [null, ['in', 'break', 'back', 'out', 'log']],
    ['duration', ['in', 'break', 'back', 'out']],
    ['one_shot', ['log']],
  ])('allowed for %s', (type, expected) => {
    expect(allowedActions(type)).toEqual(expected);
  });

  it.each([
    ['in', 'one_shot', 'log'],
    ['log', 'duration', 'in'],
    ['break', 'duration', 'break'],
    ['log', null, 'log'],
    ['out', null, 'out'],
  ])('%s after switching to %s → %s', (current, type, expected) => {
    expect(actionAfterCategoryChange(current, type)).toBe(expected);
  });
});

describe('parseValue', () => {
  it.each([
    [' 12.5 ', 12.5],
    ['0', 0],
    ['.5', 0.5],
    ['-3', -3],
    ['1e3', 1000],
    ['', null],
    ['   ', null],
    ['abc', null],
    ['12abc', null],
    ['0x10', null],
    ['Infinity', null],
    [7, 7],
    [null, null],
  ])('%j → %j', (input, expected) => {
    expect(parseValue(input)).toBe(expected);
  });
});

describe('date-time picker', () => {
  it.each([
    [{ year: 2025, month: 12, day: 5, hour: 9, minute: 5 }, '2025-12-05T09:05:00+09:00'],
    [{ year: 2025, month: 1, day: 31, hour: 23, minute: 59 }, '2025-01-31T23:59:00+09:00'],
    [{ year: 2024, month: 2, day: 31, hour: 0, minute: 0 }, '2024-02-29T00:00:00+09:00'],
    [{ year: 2025, month: 2, day: 31, hour: 0, minute: 0 }, '2025-02-28T00:00:00+09:00'],
    [{ year: 2025, month: 12, day: 5, hour: 24, minute: 0 }, null],
    [{ year: 2025, month: 12, day: 5, hour: 9, minute: 60 }, null],
    [{ year: 2025, month: 12, day: 5, hour: Number.NaN, minute: 0 }, null],
    [{ year: 2025, month: 13, day: 5, hour: 9, minute: 0 }, null],
    [{ year: 2025, month: 12, day: 0, hour: 9, minute: 0 }, null],
  ])('compose %j → %s', (fields, expected) => {
    expect(composeDateTime(fields)).toBe(expected);
  });

  it.each([
    ['2025-12-05T09:05:00+09:00', { year: 2025, month: 12, day: 5, hour: 9, minute: 5 }],
    ['2025-12-31T20:30:00Z', { year: 2026, month: 1, day: 1, hour: 5, minute: 30 }],
    ['2025-12-05T01:15:00-05:00', { year: 2025, month: 12, day: 5, hour: 15, minute: 15 }],
    ['not a date', null],
  ])('fields of %s', (datetime, expected) => {
    expect(pickerFieldsFrom(datetime)).toEqual(expected);
  });

  it('round-trips a date-time in +09:00', () => {
    const datetime = '2025-03-01T07:08:00+09:00';
    expect(composeDateTime(pickerFieldsFrom(datetime)!)).toBe(datetime);
  });

  it.each([
    [2024, 2, 29],
    [2025, 2, 28],
    [2025, 4, 30],
    [2025, 12, 31],
  ])('%i-%i has %i days', (year, month, days) => {
    expect(daysInMonth(year, month)).toBe(days);
  });

  it('names the months and weekdays in Japanese', () => {
    expect(shortMonthNames()).toEqual(Array.from({ length: 12 }, (_, i) => `${i + 1}月`));
    expect(weekdayHeadings()).toEqual(['日', '月', '火', '水', '木', '金', '土']);
    expect(weekdayHeadings('monday')).toEqual(['月', '火', '水', '木', '金', '土', '日']);
  });
});

// West of UTC a date text read as UTC midnight falls on the previous local day.
describe('calendar dates do not depend on the machine zone', () => {
  beforeAll(() => {
    vi.stubEnv('TZ', 'Pacific/Honolulu');
  });
  afterAll(() => {
    vi.unstubAllEnvs();
  });

  it('groups newest date first, keeping the received order inside a day', () => {
    const records = [
      rec({ id: 1, date: '2025-12-05' }),
      rec({ id: 2, date: '2025-12-07' }),
      rec({ id: 3, date: '2025-12-05' }),
      rec({ id: 4, date: '2025-11-30' }),
      rec({ id: 5, date: '2025-12-06' }),
    ];
    expect(groupByDate(records).map((g) => [g.date, g.heading, g.records.map((r) => r.id)])).toEqual([
      ['2025-12-07', '12/7 (日)', [2]],
      ['2025-12-06', '12/6 (土)', [5]],
      ['2025-12-05', '12/5 (金)', [1, 3]],
      ['2025-11-30', '11/30 (日)', [4]],
    ]);
  });

  it('shows a date it cannot read as it is', () => {
    expect(groupByDate([rec({ date: '2025-02-30' })])[0].heading).toBe('2025-02-30');
  });

  it.each([
    [2025, 12, 'sunday', 1],
    [2025, 12, 'monday', 0],
    [2026, 2, 'sunday', 0],
    [2026, 2, 'monday', 6],
  ] as const)('%i-%i starts after %s-first blanks: %i', (year, month, weekStart, blanks) => {
    expect(leadingBlankDays(year, month, weekStart)).toBe(blanks);
  });
});

describe('displayed times', () => {
  it.each([
    ['2025-12-05T09:07:00+09:00', 'Asia/Tokyo', '2025/12/5 09:07', '09:07'],
    ['2025-12-05T09:07:00+09:00', 'UTC', '2025/12/5 00:07', '00:07'],
    ['broken', 'UTC', 'broken', 'broken'],
  ])('%s in %s', (datetime, zone, summary, time) => {
    expect(deleteSummaryDate(datetime, zone)).toBe(summary);
    expect(rowTime(datetime, zone)).toBe(time);
  });
});
