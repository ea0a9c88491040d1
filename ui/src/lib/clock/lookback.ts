// Forgotten clock-outs: a timed category's session left open longer than the limit the user set, with no
// "out" closing it since. A night shift still under way is no such thing; a session left running for a day
// is. The sessions are the day machine's, so the notice, the time clock and the report agree on what is
// open. Everything here is pure; "now" is passed in.

import type { HistoryRecord } from '../commands';
import { DEFAULT_PREFERENCES, type Preferences } from '../preferences';
import { boundaryMinutes, currentWorkDay } from '../attendance/days';
import { replay } from '../attendance/machine';
import { localDateText, stateForAction } from './timeclock';

/** How many days before today are looked at. */
export const LOOKBACK_DAYS = 7;

export type OpenState = 'Working' | 'OnBreak';

export interface ForgottenClockOut {
  categoryId: number;
  categoryName: string;
  /** The day left open, YYYY-MM-DD. */
  date: string;
  /** Date-time text of the day's last action. */
  datetime: string;
  action: string;
  state: OpenState;
}

/** The months (1–12) whose records cover today and the days looked back over, oldest first. */
export function lookbackMonths(today: Date, days = LOOKBACK_DAYS): { year: number; month: number }[] {
  const first = new Date(today.getFullYear(), today.getMonth(), today.getDate() - days);
  const months = [{ year: first.getFullYear(), month: first.getMonth() + 1 }];
  const current = { year: today.getFullYear(), month: today.getMonth() + 1 };
  if (current.year !== months[0].year || current.month !== months[0].month) months.push(current);
  return months;
}

type LookbackRecord = Pick<HistoryRecord, 'date' | 'datetime' | 'action'> & {
  category_id?: number | null;
  category_type?: string | null;
  category_name?: string | null;
};

/**
 * The sessions of timed categories among the last `days` days that were left open longer than the
 * forgotten clock-out limit, oldest first: still open now, or ended only by a new "in" (or nothing at all)
 * after the limit. An "out" on a later day, even a late one (the add dialog records it at the current time),
 * closes it. Records whose date-time cannot be read are left out.
 */
export function forgottenClockOuts(
  records: readonly LookbackRecord[],
  now: Date,
  prefs: Pick<Preferences, 'day_boundary' | 'forgotten_clock_out_hours'> = DEFAULT_PREFERENCES,
  days = LOOKBACK_DAYS,
): ForgottenClockOut[] {
  const since = localDateText(new Date(now.getFullYear(), now.getMonth(), now.getDate() - days));
  const boundary = boundaryMinutes(prefs.day_boundary);
  const limit = prefs.forgotten_clock_out_hours * 3_600_000;
  const byCategory = new Map<number, LookbackRecord[]>();
  for (const record of records) {
    if (record.category_id == null || record.category_type !== 'duration') continue;
    if (record.date < since) continue;
    const list = byCategory.get(record.category_id);
    if (list) list.push(record);
    else byCategory.set(record.category_id, [record]);
  }

  const at = now.getTime();
  const found: ForgottenClockOut[] = [];
  for (const [categoryId, list] of byCategory) {
    const name = list.find((r) => r.category_name)?.category_name ?? String(categoryId);
    const { sessions } = replay(list, {
      boundary,
      carryLimitHours: prefs.forgotten_clock_out_hours,
      now: { at, day: currentWorkDay(now, boundary) },
    });
    for (const session of sessions) {
      if (session.outcome === 'closed' || session.outcome === 'closed_late') continue;
      if ((session.endedAt ?? at) - session.start <= limit) continue;
      const last = session.last as LookbackRecord & { at: number };
      const state = stateForAction(last.action);
      if (state !== 'Working' && state !== 'OnBreak') continue;
      found.push({ categoryId, categoryName: name, date: last.date, datetime: last.datetime, action: last.action, state });
    }
  }
  return found.sort((a, b) => Date.parse(a.datetime) - Date.parse(b.datetime));
}

/** The key a dismissed notice is remembered under: one category's one day. */
export function noticeKey(notice: Pick<ForgottenClockOut, 'categoryId' | 'date'>): string {
  return `${notice.categoryId}@${notice.date}`;
}

/** The notices still to show: dismissing one hides that day of that category, nothing else. */
export function visibleNotices(notices: readonly ForgottenClockOut[], dismissed: ReadonlySet<string>): ForgottenClockOut[] {
  return notices.filter((n) => !dismissed.has(noticeKey(n)));
}

/** Dismissed keys worth keeping: those whose day is still inside the window. */
export function prunedDismissals(dismissed: Iterable<string>, today: Date, days = LOOKBACK_DAYS): string[] {
  const since = localDateText(new Date(today.getFullYear(), today.getMonth(), today.getDate() - days));
  return [...dismissed].filter((key) => {
    const date = key.slice(key.indexOf('@') + 1);
    return /^\d{4}-\d{2}-\d{2}$/.test(date) && date >= since;
  });
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** "12月13日 18:05" in the machine's zone; unreadable text is shown as it came. */
export function noticeTime(datetime: string): string {
  const at = Date.parse(datetime);
  if (!Number.isFinite(at)) return datetime;
  const d = new Date(at);
  return `${d.getMonth() + 1}月${d.getDate()}日 ${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

export function noticeText(notice: ForgottenClockOut): string {
  const what = notice.state === 'OnBreak' ? '休憩中' : '計測中';
  return `${noticeTime(notice.datetime)}から${what}のままです。終了が記録されていません。`;
}
