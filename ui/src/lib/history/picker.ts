// The edit dialog's date-time picker: wall-clock fields in +09:00, the text they compose, and the calendar
// grid's headings and blank days.

import { WEEKDAYS, daysInMonth, weekdayOf } from './calendar';

/** Wall-clock fields in UTC+09:00, the zone the picker edits in. Month 1–12. */
export interface PickerFields {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
}

const PICKER_OFFSET_MS = 9 * 60 * 60 * 1000;
const pad = (n: number, width = 2) => String(n).padStart(width, '0');
const inRange = (n: number, lo: number, hi: number) => Number.isInteger(n) && n >= lo && n <= hi;

/**
 * "2025-12-05T09:05:00+09:00". Every field is zero-padded: "T9:5:00" is not date-time text the record API
 * can read. A day past the month's end (31 kept while switching to a 30-day month) moves to the month's last
 * day. Fields that cannot form a time (hour 24, minute 60, month 13, a cleared field) give null, which the
 * dialog treats as "no date-time".
 */
export function composeDateTime(f: PickerFields): string | null {
  if (!inRange(f.year, 1, 9999) || !inRange(f.month, 1, 12) || !Number.isInteger(f.day) || f.day < 1) return null;
  if (!inRange(f.hour, 0, 23) || !inRange(f.minute, 0, 59)) return null;
  const day = Math.min(f.day, daysInMonth(f.year, f.month));
  return `${pad(f.year, 4)}-${pad(f.month)}-${pad(day)}T${pad(f.hour)}:${pad(f.minute)}:00+09:00`;
}

/** A record's date-time as the picker's fields in UTC+09:00, whatever offset the text carries; null if unreadable. */
export function pickerFieldsFrom(datetime: string): PickerFields | null {
  const at = Date.parse(datetime);
  if (!Number.isFinite(at)) return null;
  const d = new Date(at + PICKER_OFFSET_MS);
  return {
    year: d.getUTCFullYear(),
    month: d.getUTCMonth() + 1,
    day: d.getUTCDate(),
    hour: d.getUTCHours(),
    minute: d.getUTCMinutes(),
  };
}

export type WeekStart = 'sunday' | 'monday';

/** Japanese calendars put Sunday in the first column. */
export const CALENDAR_WEEK_START: WeekStart = 'sunday';

/** Column headings of the day grid. */
export function weekdayHeadings(weekStart: WeekStart = CALENDAR_WEEK_START): string[] {
  return weekStart === 'sunday' ? [...WEEKDAYS] : [...WEEKDAYS.slice(1), WEEKDAYS[0]];
}

/** Empty cells before the 1st of the month in the day grid. */
export function leadingBlankDays(year: number, month: number, weekStart: WeekStart = CALENDAR_WEEK_START): number {
  const first = weekdayOf(year, month, 1);
  return weekStart === 'sunday' ? first : (first + 6) % 7;
}

/** "1月" … "12月" for the month grid. */
export function shortMonthNames(): string[] {
  const fmt = new Intl.DateTimeFormat('ja-JP', { month: 'short', timeZone: 'UTC' });
  return Array.from({ length: 12 }, (_, i) => fmt.format(new Date(Date.UTC(2000, i, 1))));
}
