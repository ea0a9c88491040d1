// Entries kept on the device, shown where the records they will become belong: in the month's records the
// time clock replays and the history lists, at the moment they were pressed. Pure: the screens pass the
// records and entries in.

import type { HistoryRecord, OfflineEntry } from '../commands';
import { activityMap, type ActivityMap } from '../clock/timeclock';
import type { Preferences } from '../preferences';

/** On its way to the service (not refused): the screens count it as a record already. */
export function isPending(entry: Pick<OfflineEntry, 'state'>): boolean {
  return entry.state === 'waiting' || entry.state === 'sending' || entry.state === 'sent' || entry.state === 'needs_time';
}

/**
 * The id a pending entry goes by among the month's records: below zero, so that it never meets a record of
 * the service's.
 */
export const pendingId = (entry: Pick<OfflineEntry, 'id'>) => -entry.id;
export const isPendingId = (id: number) => id < 0;

/** The entry as the record it will be: dated by the day it was pressed, at the moment pressed. */
export function asRecord(entry: OfflineEntry): HistoryRecord {
  return {
    id: pendingId(entry),
    action: entry.action,
    date: entry.pressed_at.slice(0, 10),
    memo: entry.memo,
    category_id: entry.category_id,
    category_name: entry.category_name,
    category_type: entry.category_type,
    unit: entry.unit ?? undefined,
    value: entry.value ?? undefined,
    category_color: entry.category_color ?? undefined,
    datetime: entry.pressed_at,
    created_at: entry.queued_at,
    updated_at: entry.queued_at,
  };
}

const inMonth = (date: string, month?: { year: number; month: number }) =>
  !month || date.slice(0, 7) === `${String(month.year).padStart(4, '0')}-${String(month.month).padStart(2, '0')}`;

/**
 * The month's records with the pending entries of that month (all of them without a month) in their places:
 * each after the records of its day that are not later than it, the records keeping the order they came in.
 * A record an entry already became, whose time is still the service's, gives way to the entry.
 */
export function withPending<T extends Pick<HistoryRecord, 'date' | 'datetime'> & { id?: number }>(
  records: readonly T[],
  entries: readonly OfflineEntry[],
  month?: { year: number; month: number },
): (T | HistoryRecord)[] {
  const pending = entries.filter(isPending).map(asRecord).filter((r) => inMonth(r.date, month));
  const replaced = new Set(entries.filter(isPending).flatMap((e) => (e.record_id == null ? [] : [e.record_id])));
  const out: (T | HistoryRecord)[] = replaced.size ? records.filter((r) => r.id == null || !replaced.has(r.id)) : [...records];
  if (pending.length === 0) return out;
  for (const record of pending) {
    const at = Date.parse(record.datetime);
    let index = out.length;
    // After the last record of the same day that is not later; a day not there yet goes at the end.
    const sameDay = out.map((r, i) => [r, i] as const).filter(([r]) => r.date === record.date);
    if (sameDay.length > 0) {
      const later = sameDay.find(([r]) => Date.parse(r.datetime) > at);
      index = later ? later[1] : sameDay[sameDay.length - 1][1] + 1;
    }
    out.splice(index, 0, record);
  }
  return out;
}

/**
 * The month's activity (records per work day) with the pending entries of the month counted in, each on the
 * work day it was pressed in. (An entry whose record the service holds already, while its time is being set,
 * counts twice for the moment it takes: the activity holds counts, not records.)
 */
export function activityWithPending(
  activity: ActivityMap,
  entries: readonly OfflineEntry[],
  month: { year: number; month: number },
  prefs?: Pick<Preferences, 'day_boundary'>,
): ActivityMap {
  const pending = entries.filter(isPending);
  if (pending.length === 0) return activity;
  const out = new Map(activity);
  for (const [day, count] of activityMap(pending.map(asRecord), prefs))
    if (inMonth(day, month)) out.set(day, (out.get(day) ?? 0) + count);
  return out;
}
