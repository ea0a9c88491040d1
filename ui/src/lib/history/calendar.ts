// Calendar dates of the history screen: the weekday names and the arithmetic of YYYY-MM-DD dates. A date
// here is a day of the calendar, not an instant: nothing depends on the machine's zone.

export const WEEKDAYS = ['日', '月', '火', '水', '木', '金', '土'] as const;

export function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

// The weekday belongs to the calendar date itself, so it is computed in UTC rather than the machine's zone.
export function weekdayOf(year: number, month: number, day: number): number {
  return new Date(Date.UTC(year, month - 1, day)).getUTCDay();
}

/** A YYYY-MM-DD text as its numbers; null for text that is not a date of the calendar. */
export function dateParts(date: string): { year: number; month: number; day: number } | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  return { year, month, day };
}
