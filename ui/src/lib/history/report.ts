// The history screen's monthly report: worked minutes per duration category, replayed day by day through
// a session machine, and the summed values of one-shot categories, with the texts the report shows.

import type { HistoryRecord } from '../commands';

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
