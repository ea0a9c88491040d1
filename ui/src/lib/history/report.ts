// The history screen's monthly report: worked minutes per duration category from the day machine, the
// summed values of one-shot categories, the month's attendance, and the texts the report shows.

import type { HistoryRecord } from '../commands';
import { DEFAULT_PREFERENCES, type Preferences } from '../preferences';
import { addDays, boundaryMinutes, dateText, monthOfDate, weekStartOf } from '../attendance/days';
import { MINUTE, replay, type DayTally, type DayTotals } from '../attendance/machine';
import { attendance, type Attendance } from '../attendance/summary';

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

export interface MonthContext {
  year: number;
  /** 1–12 */
  month: number;
  /**
   * Records of the neighbouring months: the days before the 1st for the week they share with it, the days
   * after the month for sessions that run past its end. Their own days are not reported.
   */
  context?: readonly HistoryRecord[];
}

export interface MonthReport {
  summaries: CategorySummary[];
  /** The work time of the month (duration categories counted as work). */
  attendance: Attendance;
}

/**
 * The month's report: one summary per category, in the order the categories first appear in `records`,
 * and the attendance of the counted categories. Duration categories are replayed through the day machine
 * across the whole month, so a session that runs past midnight counts for the work day it began in.
 */
export function monthReport(records: readonly HistoryRecord[], prefs: Preferences = DEFAULT_PREFERENCES, month?: MonthContext): MonthReport {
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
  const context = new Map<number, HistoryRecord[]>();
  for (const r of month?.context ?? []) {
    if (r.category_id == null || !groups.has(r.category_id)) continue;
    const list = context.get(r.category_id);
    if (list) list.push(r);
    else context.set(r.category_id, [r]);
  }
  const prefix = month ? `${String(month.year).padStart(4, '0')}-${String(month.month).padStart(2, '0')}-` : '';
  const inMonth = (date: string) => date.startsWith(prefix);
  const options = { boundary: boundaryMinutes(prefs.day_boundary), carryLimitHours: prefs.forgotten_clock_out_hours };

  const worked: { id: number; days: DayTally[] }[] = [];
  const summaries = [...groups].map(([id, g]) => {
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
      const tallies = [...replay([...g.records, ...(context.get(id) ?? [])], options).days.values()].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
      worked.push({ id, days: tallies });
      for (const tally of tallies) {
        if (!inMonth(tally.date)) continue;
        const day: DayResult = { date: tally.date, minutes: Math.round(tally.workedMs / MINUTE), sessions: tally.sessions, incomplete: tally.incomplete };
        summary.days.push(day);
        summary.total += day.minutes;
        if (day.minutes > 0) summary.activeDays += 1;
      }
    }
    return summary;
  });
  return { summaries, attendance: attendance(worked, prefs, inMonth) };
}

/**
 * The neighbouring months (1–12) the report of `year`-`month` needs: the one before when the month's first
 * week began in it, the one after (once it has begun by `today`, YYYY-MM-DD) when a session is still open at
 * the end of the month or the work-day boundary moves the small hours of its 1st into this month.
 */
export function contextMonths(
  year: number,
  month: number,
  records: readonly HistoryRecord[],
  prefs: Pick<Preferences, 'day_boundary' | 'week_start'>,
  today: string,
): { year: number; month: number }[] {
  const first = dateText(year, month, 1);
  const next = addDays(dateText(year, month, new Date(Date.UTC(year, month, 0)).getUTCDate()), 1);
  const months: { year: number; month: number }[] = [];
  if (weekStartOf(first, prefs.week_start) < first) months.push(monthOfDate(addDays(first, -1)));
  if (next <= today && (boundaryMinutes(prefs.day_boundary) > 0 || endsOpen(records))) months.push(monthOfDate(next));
  return months;
}

/** Whether a duration category's last timed action is not an "out". */
function endsOpen(records: readonly HistoryRecord[]): boolean {
  const last = new Map<number, { at: number; action: string }>();
  for (const r of records) {
    if (r.category_id == null || r.category_type !== 'duration' || !['in', 'break', 'back', 'out'].includes(r.action)) continue;
    const at = Date.parse(r.datetime);
    if (!Number.isFinite(at)) continue;
    const seen = last.get(r.category_id);
    if (!seen || at >= seen.at) last.set(r.category_id, { at, action: r.action });
  }
  return [...last.values()].some((l) => l.action !== 'out');
}

/** One summary per category of the month, in the order the categories first appear in `records`. */
export function monthlyReport(records: readonly HistoryRecord[], prefs: Preferences = DEFAULT_PREFERENCES, month?: MonthContext): CategorySummary[] {
  return monthReport(records, prefs, month).summaries;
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
