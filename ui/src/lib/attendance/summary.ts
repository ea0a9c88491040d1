// Attendance figures of work days: worked time of the categories counted as work, breaks, late-night time,
// and overtime by the usual statutory rule: time over the daily target, plus time over the weekly target
// that is not already daily overtime. Weekly overtime arises on the day the week's regular time (each day's
// worked time up to the daily target) passes the weekly target, so a month counts the overtime of its own
// days, and a week that began in the previous month is judged with that month's days.

import type { Preferences } from '../preferences';
import { weekStartOf } from './days';
import { MINUTE, type DayTally } from './machine';

export interface CategoryDays {
  id: number;
  days: Iterable<DayTally>;
}

export interface AttendanceDay {
  date: string;
  /** Worked minutes of the counted categories (each category's day rounded first, as its card shows it). */
  worked: number;
  breaks: number;
  /** The daily target on a day with worked time, else 0. */
  target: number;
  /** Worked minutes between 22:00 and 05:00. */
  night: number;
  dailyOvertime: number;
  weeklyOvertime: number;
  overtime: number;
}

export interface Attendance {
  worked: number;
  /** Days with worked time. */
  daysWorked: number;
  breaks: number;
  /** Daily target × days worked. */
  target: number;
  overtime: number;
  night: number;
  /** Days with worked time or breaks, oldest first. */
  days: AttendanceDay[];
}

export type AttendancePreferences = Pick<
  Preferences,
  'daily_target_minutes' | 'weekly_target_minutes' | 'week_start' | 'excluded_work_category_ids'
>;

const minutes = (ms: number) => Math.round(ms / MINUTE);
const nonNegative = (n: number) => (Number.isFinite(n) && n > 0 ? n : 0);

/** Whether a duration category's time is work time. */
export function countsAsWork(categoryId: number, prefs: Pick<Preferences, 'excluded_work_category_ids'>): boolean {
  return !prefs.excluded_work_category_ids.includes(categoryId);
}

/**
 * The attendance of the days `inRange` accepts, from the tallies of duration categories. Days outside the
 * range are read only for the weeks they share with days inside it.
 */
export function attendance(categories: readonly CategoryDays[], prefs: AttendancePreferences, inRange: (date: string) => boolean = () => true): Attendance {
  const daily = nonNegative(prefs.daily_target_minutes);
  const weekly = nonNegative(prefs.weekly_target_minutes);
  const byDate = new Map<string, { worked: number; breakMs: number; nightMs: number }>();
  for (const category of categories) {
    if (!countsAsWork(category.id, prefs)) continue;
    for (const day of category.days) {
      const entry = byDate.get(day.date) ?? { worked: 0, breakMs: 0, nightMs: 0 };
      entry.worked += minutes(day.workedMs);
      entry.breakMs += day.breakMs;
      entry.nightMs += day.nightMs;
      byDate.set(day.date, entry);
    }
  }

  const result: Attendance = { worked: 0, daysWorked: 0, breaks: 0, target: 0, overtime: 0, night: 0, days: [] };
  let week = '';
  let regular = 0;
  for (const date of [...byDate.keys()].sort()) {
    const entry = byDate.get(date)!;
    const start = weekStartOf(date, prefs.week_start);
    if (start !== week) {
      week = start;
      regular = 0;
    }
    const dailyOvertime = Math.max(0, entry.worked - daily);
    const before = regular;
    regular += entry.worked - dailyOvertime;
    const weeklyOvertime = Math.max(0, regular - weekly) - Math.max(0, before - weekly);
    if (!inRange(date)) continue;
    const breaks = minutes(entry.breakMs);
    if (entry.worked === 0 && breaks === 0) continue;
    const day: AttendanceDay = {
      date,
      worked: entry.worked,
      breaks,
      target: entry.worked > 0 ? daily : 0,
      night: minutes(entry.nightMs),
      dailyOvertime,
      weeklyOvertime,
      overtime: dailyOvertime + weeklyOvertime,
    };
    result.days.push(day);
    result.worked += day.worked;
    result.breaks += day.breaks;
    result.night += day.night;
    result.overtime += day.overtime;
    if (day.worked > 0) result.daysWorked += 1;
  }
  result.target = daily * result.daysWorked;
  return result;
}
