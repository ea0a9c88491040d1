import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { composeDateTime, leadingBlankDays, pickerFieldsFrom, shortMonthNames, weekdayHeadings } from '../../../src/lib/history/picker';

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

  it.each([
    [2025, 12, 'sunday', 1],
    [2025, 12, 'monday', 0],
    [2026, 2, 'sunday', 0],
    [2026, 2, 'monday', 6],
  ] as const)('%i-%i starts after %s-first blanks: %i', (year, month, weekStart, blanks) => {
    expect(leadingBlankDays(year, month, weekStart)).toBe(blanks);
  });
});
