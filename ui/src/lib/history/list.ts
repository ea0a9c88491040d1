// What the record list and the delete dialog show of a month's records: days grouped newest first under
// their headings, each record's time, and a key per row.

import type { HistoryRecord } from '../commands';
import { WEEKDAYS, dateParts, weekdayOf } from './calendar';

export interface DateGroup<T> {
  date: string;
  heading: string;
  records: T[];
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

// Times are shown in the machine's zone unless one is given.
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

// --- a long month, rendered only where it is seen --------------------------------------------------------
//
// The list is laid out from each row's height: measured once a row has been shown, estimated before. Every
// day keeps its section and heading; of its rows only those near the window are built, and the others are
// stood in for by gaps of their height, so the page is as tall as the whole month and the scroll bar tells
// the truth.

/** What a row's height is guessed from until it has been measured. */
export type RowShape = { memoLines: number };

export interface RowEstimates {
  /** A row without a memo. */
  plain: number;
  /** A row with a one-line memo. */
  memo: number;
  /** Each further line of a memo. */
  memoLine: number;
}

/**
 * Heights in CSS pixels as the window lays the list's rows out at the page's 16 px (lines rounded to whole
 * pixels): a row is its padding and its buttons, or its badges and memo lines. When they match what is
 * measured, measuring moves nothing on screen.
 */
export const ROW_ESTIMATES: RowEstimates = { plain: 56, memo: 67, memoLine: 19 };

export function memoLines(memo: string | null | undefined): number {
  if (!memo) return 0;
  let lines = 1;
  for (const c of memo) if (c === '\n') lines += 1;
  return lines;
}

export function estimateRow(shape: RowShape, estimates: RowEstimates = ROW_ESTIMATES): number {
  return shape.memoLines === 0 ? estimates.plain : estimates.memo + (shape.memoLines - 1) * estimates.memoLine;
}

export interface GroupLayout {
  /** Top of the day's section, from the top of the list. */
  top: number;
  /** Top of each row from the top of the day's rows, and the rows' total height last (one more than rows). */
  rowTops: number[];
}

export interface ListLayout {
  groups: GroupLayout[];
  /** Height of the day's section around its rows: heading and borders. */
  chrome: number;
  /** Space between two days' sections. */
  gap: number;
  height: number;
}

/** Lays out days of rows of the given heights, one section after another. */
export function layoutList(rowHeights: readonly (readonly number[])[], chrome: number, gap: number): ListLayout {
  let top = 0;
  const groups = rowHeights.map((heights, g) => {
    if (g > 0) top += gap;
    const rowTops = new Array<number>(heights.length + 1);
    let y = 0;
    for (let i = 0; i < heights.length; i++) {
      rowTops[i] = y;
      y += heights[i];
    }
    rowTops[heights.length] = y;
    const group = { top, rowTops };
    top += chrome + y;
    return group;
  });
  return { groups, chrome, gap, height: top };
}

/** The rows of each day that lie, even in part, between `from` and `to` (list coordinates): [first, end). */
export function rowsBetween(layout: ListLayout, from: number, to: number): [number, number][] {
  return layout.groups.map(({ top, rowTops }) => {
    const count = rowTops.length - 1;
    // The rows begin under the heading: the chrome's borders are too small to matter here.
    const rowsTop = top + layout.chrome;
    const first = firstEndingAfter(rowTops, from - rowsTop, count);
    let end = first;
    while (end < count && rowsTop + rowTops[end] < to) end++;
    return [first, end];
  });
}

// The first row whose bottom lies below `y`, by bisection over the row tops.
function firstEndingAfter(rowTops: readonly number[], y: number, count: number): number {
  let lo = 0;
  let hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (rowTops[mid + 1] <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export type ListPart = { rows: [number, number] } | { gap: number };

/**
 * What one day's list shows: runs of rows, and gaps the height of the rows left out. `wanted` are the runs
 * to show ([first, end), in any order, overlapping or empty).
 */
export function listParts(rowTops: readonly number[], wanted: readonly [number, number][]): ListPart[] {
  const count = rowTops.length - 1;
  const runs = wanted
    .map(([a, b]): [number, number] => [Math.max(0, a), Math.min(count, b)])
    .filter(([a, b]) => a < b)
    .sort((x, y) => x[0] - y[0]);
  const parts: ListPart[] = [];
  let at = 0;
  for (const [a, b] of runs) {
    if (b <= at) continue;
    const start = Math.max(a, at);
    if (start > at) parts.push({ gap: rowTops[start] - rowTops[at] });
    const last = parts[parts.length - 1];
    if (last && 'rows' in last && last.rows[1] === start) last.rows[1] = b;
    else parts.push({ rows: [start, b] });
    at = b;
  }
  if (at < count) parts.push({ gap: rowTops[count] - rowTops[at] });
  return parts;
}
