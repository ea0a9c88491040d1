// The month chart's figures: one bar per day of the month, stacked by duration category, on a scale of
// whole hours that always shows the daily target.

import type { CategorySummary } from '../history/report';
import { dateText, isoWeekday } from './days';

export interface ChartSegment {
  id: number;
  name: string;
  color: string;
  minutes: number;
}

export interface ChartDay {
  date: string;
  day: number;
  /** "12月5日（金）" */
  label: string;
  segments: ChartSegment[];
  total: number;
}

const WEEKDAYS = ['月', '火', '水', '木', '金', '土', '日'];

/** Every day of the month (1–12), each with the minutes of the duration categories that have any. */
export function chartDays(year: number, month: number, summaries: readonly CategorySummary[]): ChartDay[] {
  const durations = summaries.filter((s) => s.type === 'duration');
  const byDate = new Map<string, ChartSegment[]>();
  for (const summary of durations) {
    for (const day of summary.days) {
      if (day.minutes <= 0) continue;
      const list = byDate.get(day.date) ?? [];
      list.push({ id: summary.id, name: summary.name, color: summary.color, minutes: day.minutes });
      byDate.set(day.date, list);
    }
  }
  const count = new Date(Date.UTC(year, month, 0)).getUTCDate();
  return Array.from({ length: count }, (_, i) => {
    const date = dateText(year, month, i + 1);
    const segments = byDate.get(date) ?? [];
    return {
      date,
      day: i + 1,
      label: `${month}月${i + 1}日（${WEEKDAYS[isoWeekday(date) - 1]}）`,
      segments,
      total: segments.reduce((t, s) => t + s.minutes, 0),
    };
  });
}

export interface ChartScale {
  /** Minutes at the top of the plot. */
  top: number;
  /** Minutes of the grid lines, from 0. */
  ticks: number[];
}

/** Whole hours a little above the longest day and the target, with grid lines every 1, 2, 4, 6 or 12 hours. */
export function chartScale(longest: number, target: number): ChartScale {
  const hours = Math.max(1, Math.ceil((Math.max(longest, target, 60) * 1.1) / 60));
  const step = [1, 2, 4, 6, 12, 24].find((s) => hours / s <= 4) ?? Math.ceil(hours / 4);
  const topHours = Math.ceil(hours / step) * step;
  return { top: topHours * 60, ticks: Array.from({ length: topHours / step + 1 }, (_, i) => i * step * 60) };
}
