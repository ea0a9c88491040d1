// Pure logic of the history screen: labels, grouping by day, the monthly report (worked minutes per
// duration category, totals per one-shot category), the dialogs' action rules and value parsing, and the
// date-time picker's arithmetic. Nothing here touches the DOM, Svelte or the command bridge.

import type { HistoryRecord } from './commands';

// ---------------------------------------------------------------------------------------------------------
// Actions

export const WORK_ACTIONS = ['in', 'break', 'back', 'out', 'log'] as const;

export const HISTORY_ACTION_LABELS: Readonly<Record<string, string>> = Object.freeze({
  in: '開始',
  break: '休憩開始',
  back: '休憩終了',
  out: '終了',
  log: 'ログ',
});

export type BadgeTone = 'green' | 'orange' | 'teal' | 'red' | 'purple' | 'grey';

const ACTION_TONES: Readonly<Record<string, BadgeTone>> = Object.freeze({
  in: 'green',
  break: 'orange',
  back: 'teal',
  out: 'red',
  log: 'purple',
});

// Own keys only: an action called "toString" or "constructor" must not pick up Object.prototype members.
export function historyActionLabel(action: string): string {
  return Object.hasOwn(HISTORY_ACTION_LABELS, action) ? HISTORY_ACTION_LABELS[action] : action;
}

export function actionBadgeTone(action: string): BadgeTone {
  return Object.hasOwn(ACTION_TONES, action) ? ACTION_TONES[action] : 'grey';
}

/** The actions the add and edit dialogs offer for the selected category's type (null: no category). */
export function allowedActions(categoryType: string | null | undefined): string[] {
  if (categoryType === 'duration') return WORK_ACTIONS.filter((a) => a !== 'log');
  if (categoryType === 'one_shot') return ['log'];
  return [...WORK_ACTIONS];
}

/** The action to keep selected after the category changed: the current one while still allowed. */
export function actionAfterCategoryChange(current: string, categoryType: string | null | undefined): string {
  const allowed = allowedActions(categoryType);
  return allowed.includes(current) ? current : allowed[0];
}

// ---------------------------------------------------------------------------------------------------------
// Grouping by day

export const WEEKDAYS = ['日', '月', '火', '水', '木', '金', '土'] as const;

export interface DateGroup<T> {
  date: string;
  heading: string;
  records: T[];
}

function dateParts(date: string): { year: number; month: number; day: number } | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  return { year, month, day };
}

// The weekday belongs to the calendar date itself, so it is computed in UTC rather than the machine's zone.
function weekdayOf(year: number, month: number, day: number): number {
  return new Date(Date.UTC(year, month - 1, day)).getUTCDay();
}

/** "12/5 (金)"; a date that is not YYYY-MM-DD is shown as it is. */
export function dateHeading(date: string): string {
  const p = dateParts(date);
  if (!p) return date;
  return `${p.month}/${p.day} (${WEEKDAYS[weekdayOf(p.year, p.month, p.day)]})`;
}

/** Groups by `date`, newest date first; records keep the order they arrived in within a group. */
export function groupByDate<T extends Pick<HistoryRecord, 'date'>>(records: readonly T[]): DateGroup<T>[] {
  const byDate = new Map<string, T[]>();
  for (const r of records) {
    const list = byDate.get(r.date);
    if (list) list.push(r);
    else byDate.set(r.date, [r]);
  }
  return [...byDate.keys()]
    .sort((a, b) => (a < b ? 1 : a > b ? -1 : 0))
    .map((date) => ({ date, heading: dateHeading(date), records: byDate.get(date)! }));
}

// ---------------------------------------------------------------------------------------------------------
// Worked minutes of one category on one day

export interface DayTotals {
  /** Worked minutes, rounded to whole minutes. */
  minutes: number;
  /** Sessions closed by "out". */
  sessions: number;
  /** A session was restarted without "out", or the day ended while working or on a break. */
  incomplete: boolean;
}

const minutesBetween = (earlier: number, later: number) => (later - earlier) / 60000;

/**
 * Replays one category's records of one day in time order. Records whose date-time cannot be read are left
 * out: a single one would otherwise turn the whole month's total into NaN.
 */
export function runDayMachine(records: readonly Pick<HistoryRecord, 'action' | 'datetime'>[]): DayTotals {
  const timed = records
    .map((r) => ({ action: r.action, at: Date.parse(r.datetime) }))
    .filter((r) => Number.isFinite(r.at))
    .sort((a, b) => a.at - b.at);

  let state: 'idle' | 'working' | 'on_break' = 'idle';
  let sessionStart: number | null = null;
  let breakStart: number | null = null;
  let breakMinutes = 0;
  let total = 0;
  let sessions = 0;
  let incomplete = false;

  for (const { action, at } of timed) {
    switch (action) {
      case 'in':
        if (state !== 'idle') incomplete = true;
        state = 'working';
        sessionStart = at;
        breakMinutes = 0;
        breakStart = null;
        break;
      case 'break':
        if (state === 'working') {
          state = 'on_break';
          breakStart = at;
        }
        break;
      case 'back':
        if (state === 'on_break' && breakStart !== null) {
          breakMinutes += minutesBetween(breakStart, at);
          breakStart = null;
          state = 'working';
        }
        break;
      case 'out':
        if (state !== 'idle' && sessionStart !== null) {
          if (state === 'on_break' && breakStart !== null) breakMinutes += minutesBetween(breakStart, at);
          total += Math.max(0, minutesBetween(sessionStart, at) - breakMinutes);
          sessions += 1;
          state = 'idle';
          sessionStart = null;
          breakStart = null;
          breakMinutes = 0;
        }
        break;
      default:
        break;
    }
  }
  if (state !== 'idle') incomplete = true;
  return { minutes: Math.round(total), sessions, incomplete };
}

// ---------------------------------------------------------------------------------------------------------
// Monthly report

export interface DayResult extends DayTotals {
  date: string;
}

export interface CategorySummary {
  id: number;
  name: string;
  type: string;
  color: string;
  unit: string | null;
  /** Minutes for duration categories, the sum of logged values for one-shot ones. */
  total: number;
  /** Days with more than 0 minutes (duration categories only; 0 otherwise). */
  activeDays: number;
  /** One entry per day with records, oldest first (duration categories only; empty otherwise). */
  days: DayResult[];
}

export const UNKNOWN_CATEGORY_NAME = 'Unknown';
export const DEFAULT_CATEGORY_COLOR = '#888888';

const text = (s: string | null | undefined): string | null => (s == null || s === '' ? null : s);

/** One summary per category of the month, in the order the categories first appear in `records`. */
export function monthlyReport(records: readonly HistoryRecord[]): CategorySummary[] {
  const groups = new Map<number, { type: string; name: string | null; color: string | null; unit: string | null; records: HistoryRecord[] }>();
  for (const r of records) {
    if (r.category_id == null || r.category_type == null) continue;
    let g = groups.get(r.category_id);
    if (!g) {
      g = { type: r.category_type, name: null, color: null, unit: null, records: [] };
      groups.set(r.category_id, g);
    }
    g.name ??= text(r.category_name);
    g.color ??= text(r.category_color);
    g.unit ??= text(r.unit);
    g.records.push(r);
  }

  return [...groups].map(([id, g]) => {
    const summary: CategorySummary = {
      id,
      name: g.name ?? UNKNOWN_CATEGORY_NAME,
      type: g.type,
      color: g.color ?? DEFAULT_CATEGORY_COLOR,
      unit: g.unit,
      total: 0,
      activeDays: 0,
      days: [],
    };
    if (g.type === 'one_shot') {
      for (const r of g.records) if (r.action === 'log' && r.value != null) summary.total += r.value;
    } else if (g.type === 'duration') {
      const byDate = new Map<string, HistoryRecord[]>();
      for (const r of g.records) {
        const list = byDate.get(r.date);
        if (list) list.push(r);
        else byDate.set(r.date, [r]);
      }
      for (const date of [...byDate.keys()].sort()) {
        const day = { date, ...runDayMachine(byDate.get(date)!) };
        summary.days.push(day);
        summary.total += day.minutes;
        if (day.minutes > 0) summary.activeDays += 1;
      }
    }
    return summary;
  });
}

export function hasIncompleteDay(summary: Pick<CategorySummary, 'days'>): boolean {
  return summary.days.some((d) => d.incomplete);
}

// ---------------------------------------------------------------------------------------------------------
// Number and duration texts

/** "45分", "8時間", "1時間30分"; fractional minutes are rounded first. */
export function formatMinutes(minutes: number): string {
  const whole = Math.round(minutes);
  const hours = Math.floor(whole / 60);
  const rest = whole % 60;
  if (hours === 0) return `${rest}分`;
  if (rest === 0) return `${hours}時間`;
  return `${hours}時間${rest}分`;
}

/**
 * A summed value as plain decimal text. Twelve significant digits hide binary noise from adding decimal
 * fractions (0.1 + 0.2 prints as 0.3) while keeping every digit a person would have typed.
 */
export function formatValue(value: number): string {
  return String(Number(value.toPrecision(12)));
}

/** The report card's total: formatted minutes for duration categories, else the value and its unit. */
export function formatReportTotal(summary: Pick<CategorySummary, 'type' | 'total' | 'unit'>): string {
  if (summary.type === 'duration') return formatMinutes(summary.total);
  const value = formatValue(summary.total);
  return summary.unit ? `${value} ${summary.unit}` : value;
}

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/** The dialogs' value field: a decimal number, or null when the field is empty or not a number. */
export function parseValue(input: string | number | null | undefined): number | null {
  if (typeof input === 'number') return Number.isFinite(input) ? input : null;
  if (input == null) return null;
  const trimmed = input.trim();
  if (!DECIMAL.test(trimmed)) return null;
  const n = Number(trimmed);
  return Number.isFinite(n) ? n : null;
}

// ---------------------------------------------------------------------------------------------------------
// Date-time picker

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

export function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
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

// ---------------------------------------------------------------------------------------------------------
// Times shown in the list and the delete dialog, in the machine's zone unless one is given

const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(kind: 'summary' | 'row', timeZone: string | undefined): Intl.DateTimeFormat {
  const key = `${kind}|${timeZone ?? ''}`;
  let fmt = formatters.get(key);
  if (!fmt) {
    fmt =
      kind === 'summary'
        ? new Intl.DateTimeFormat('ja-JP', { year: 'numeric', month: '2-digit', day: 'numeric', hour: '2-digit', minute: '2-digit', timeZone })
        : new Intl.DateTimeFormat('ja-JP', { hour: '2-digit', minute: '2-digit', timeZone });
    formatters.set(key, fmt);
  }
  return fmt;
}

// Formatting an invalid Date throws; an unreadable date-time is shown as received instead.
function formatDateTime(kind: 'summary' | 'row', datetime: string, timeZone: string | undefined): string {
  const at = Date.parse(datetime);
  return Number.isFinite(at) ? formatter(kind, timeZone).format(at) : datetime;
}

/** The delete dialog's date and time, e.g. "2025/12/5 09:07". */
export function deleteSummaryDate(datetime: string, timeZone?: string): string {
  return formatDateTime('summary', datetime, timeZone);
}

/** A record row's time, e.g. "09:07". */
export function rowTime(datetime: string, timeZone?: string): string {
  return formatDateTime('row', datetime, timeZone);
}

// ---------------------------------------------------------------------------------------------------------
// Arguments the add and edit dialogs send

/** What the add and edit dialogs hold while the user types. `value` is the value field's text. */
export interface RecordFormFields {
  categoryId: number | null;
  action: string;
  memo: string;
  value: string;
}

export interface NewRecordArgs {
  action: string;
  categoryId: number;
  memo: string | null;
  slackUserId: null;
  value: number | null;
}

export interface RecordUpdateArgs {
  id: number;
  action: string;
  datetime: string;
  memo: string;
  categoryId: number | null;
  value: number | null;
}

/**
 * The `record` arguments of the add dialog; null while no category is selected. A one-shot category only
 * takes "log", whatever the (hidden) action selector still holds. The record takes the current time.
 */
export function newRecordArgs(fields: RecordFormFields, categoryType: string | null | undefined): NewRecordArgs | null {
  if (fields.categoryId == null) return null;
  return {
    action: categoryType === 'one_shot' ? 'log' : fields.action,
    categoryId: fields.categoryId,
    memo: fields.memo === '' ? null : fields.memo,
    slackUserId: null,
    value: parseValue(fields.value),
  };
}

/** The `update_record` arguments of the edit dialog. The memo is always sent, empty to clear it. */
export function recordUpdateArgs(id: number, datetime: string, fields: RecordFormFields): RecordUpdateArgs {
  return {
    id,
    action: fields.action,
    datetime,
    memo: fields.memo,
    categoryId: fields.categoryId ?? null,
    value: parseValue(fields.value),
  };
}

/**
 * A key per record for the list, in the same order: its id, or for a record listed again under an id already
 * seen, "{id}#{n}". The list cannot show two rows under one key, and a month's answer is not checked for
 * repeated ids.
 */
export function rowKeys(records: readonly Pick<HistoryRecord, 'id'>[]): (number | string)[] {
  const seen = new Map<number, number>();
  return records.map(({ id }) => {
    const n = (seen.get(id) ?? 0) + 1;
    seen.set(id, n);
    return n === 1 ? id : `${id}#${n}`;
  });
}
