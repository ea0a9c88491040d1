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
