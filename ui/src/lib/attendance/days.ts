// Work days. A record belongs to the calendar day of its own wall clock, the one its date-time text was
// written in (the offset it carries), shifted back by one when its time of day is before the work-day
// boundary. Days are counted on the calendar, never as 24-hour steps of milliseconds: a day on which the
// clocks change is 23 or 25 hours long and is still one day.

const pad2 = (n: number) => String(n).padStart(2, '0');

export function dateText(year: number, month: number, day: number): string {
  return `${String(year).padStart(4, '0')}-${pad2(month)}-${pad2(day)}`;
}

const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

export function isDateText(text: unknown): text is string {
  return typeof text === 'string' && DATE.test(text);
}

/** The calendar date `days` away from a YYYY-MM-DD text. */
export function addDays(date: string, days: number): string {
  const [y, m, d] = date.split('-').map(Number);
  const moved = new Date(Date.UTC(y, m - 1, d + days));
  return dateText(moved.getUTCFullYear(), moved.getUTCMonth() + 1, moved.getUTCDate());
}

/** ISO weekday of a YYYY-MM-DD text: 1 = Monday … 7 = Sunday. */
export function isoWeekday(date: string): number {
  const [y, m, d] = date.split('-').map(Number);
  return ((new Date(Date.UTC(y, m - 1, d)).getUTCDay() + 6) % 7) + 1;
}

/** The first day of the week holding `date`, for weeks that start on ISO weekday `weekStart`. */
export function weekStartOf(date: string, weekStart: number): string {
  const start = Number.isInteger(weekStart) && weekStart >= 1 && weekStart <= 7 ? weekStart : 1;
  return addDays(date, -((isoWeekday(date) - start + 7) % 7));
}

/** Whole days from `from` to `to` (both YYYY-MM-DD), on the calendar. */
export function daysBetween(from: string, to: string): number {
  const at = (t: string) => {
    const [y, m, d] = t.split('-').map(Number);
    return Date.UTC(y, m - 1, d);
  };
  return Math.round((at(to) - at(from)) / 86_400_000);
}

/** "HH:MM" as minutes after midnight; anything unreadable is midnight. */
export function boundaryMinutes(text: string | null | undefined): number {
  const m = /^(\d{1,2}):(\d{2})$/.exec(text ?? '');
  if (!m) return 0;
  const hours = Number(m[1]);
  const minutes = Number(m[2]);
  return hours < 24 && minutes < 60 ? hours * 60 + minutes : 0;
}

export interface WallClock {
  /** The calendar date the text was written in, YYYY-MM-DD. */
  date: string;
  /** Minutes after that date's midnight, with seconds as a fraction. */
  minutes: number;
  /** The text's offset from UTC in minutes; null when it names none (the machine's zone). */
  offset: number | null;
}

const DATETIME = /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.\d+)?)?\s*(?:([Zz])|([+-])(\d{2}):?(\d{2}))?$/;

/** The wall clock of a date-time text, as written; null when it is not a date-time. */
export function wallClock(datetime: string): WallClock | null {
  const m = DATETIME.exec(datetime.trim());
  if (!m) return null;
  const [, y, mo, d, h, mi, s] = m;
  const hours = Number(h);
  const minutes = Number(mi);
  const seconds = s === undefined ? 0 : Number(s);
  if (hours > 23 || minutes > 59 || seconds > 60) return null;
  let offset: number | null = null;
  if (m[7]) offset = 0;
  else if (m[8]) offset = (m[8] === '-' ? -1 : 1) * (Number(m[9]) * 60 + Number(m[10]));
  return { date: `${y}-${mo}-${d}`, minutes: hours * 60 + minutes + seconds / 60, offset };
}

/** The work day of a calendar date and time of day. */
export function workDayOfWall(date: string, minutes: number, boundary: number): string {
  return minutes < boundary ? addDays(date, -1) : date;
}

/**
 * The work day of a record: from its date-time's own wall clock, else from its `date` (a record whose
 * time cannot be read is taken as after the boundary); null when it has neither.
 */
export function recordWorkDay(record: { datetime?: string | null; date?: string | null }, boundary: number): string | null {
  const wall = record.datetime ? wallClock(record.datetime) : null;
  if (wall) return workDayOfWall(wall.date, wall.minutes, boundary);
  return isDateText(record.date) ? record.date : null;
}

/** The machine's own calendar date of a moment. */
export function localDate(at: Date): string {
  return dateText(at.getFullYear(), at.getMonth() + 1, at.getDate());
}

/** The work day a moment falls in, on the machine's own clock. */
export function currentWorkDay(now: Date, boundary: number): string {
  return workDayOfWall(localDate(now), now.getHours() * 60 + now.getMinutes() + now.getSeconds() / 60, boundary);
}

/** A Date at local noon of a YYYY-MM-DD text: stands for that day wherever the clocks change. */
export function noonOf(date: string): Date {
  const [y, m, d] = date.split('-').map(Number);
  return new Date(y, m - 1, d, 12);
}

/** The wall time as "HH:MM". */
export function wallTimeText(wall: WallClock): string {
  const whole = Math.floor(wall.minutes);
  return `${pad2(Math.floor(whole / 60))}:${pad2(whole % 60)}`;
}

/** The year and month (1–12) of a YYYY-MM-DD text. */
export function monthOfDate(date: string): { year: number; month: number } {
  const [year, month] = date.split('-').map(Number);
  return { year, month };
}

/** The months (1–12) from the one holding `from` to the one holding `to`, oldest first. */
export function monthsBetween(from: string, to: string): { year: number; month: number }[] {
  const months: { year: number; month: number }[] = [];
  let { year, month } = monthOfDate(from);
  const last = monthOfDate(to);
  while (year < last.year || (year === last.year && month <= last.month)) {
    months.push({ year, month });
    month += 1;
    if (month === 13) {
      month = 1;
      year += 1;
    }
  }
  return months;
}
