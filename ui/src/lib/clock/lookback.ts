// Forgotten clock-outs: a timed category whose last action of an earlier day left it working or on a break,
// with nothing closing it since. The time clock only looks at today's records, so without this such a day
// would simply show the category as not started. Everything here is pure; "today" is passed in.

import type { HistoryRecord } from '../commands';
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
 * The open days of timed categories among the last `days` days before today, oldest first. A category's
 * records are replayed in time order across days: an open session is forgotten when its day ends and the
 * next thing that happens to the category is a new "in" or nothing at all. A correcting "out" on a later day
 * (the add dialog records it at the current time) closes it like one on the same day. Records whose
 * date-time cannot be read are left out.
 */
export function forgottenClockOuts(
  records: readonly LookbackRecord[],
  today: Date,
  days = LOOKBACK_DAYS,
): ForgottenClockOut[] {
  const todayText = localDateText(today);
  const since = localDateText(new Date(today.getFullYear(), today.getMonth(), today.getDate() - days));
  const byCategory = new Map<number, { record: LookbackRecord; at: number }[]>();
  for (const record of records) {
    if (record.category_id == null || record.category_type !== 'duration') continue;
    if (record.date < since) continue;
    const at = Date.parse(record.datetime);
    if (!Number.isFinite(at)) continue;
    const list = byCategory.get(record.category_id);
    if (list) list.push({ record, at });
    else byCategory.set(record.category_id, [{ record, at }]);
  }

  const found: ForgottenClockOut[] = [];
  for (const [categoryId, list] of byCategory) {
    list.sort((a, b) => a.at - b.at);
    let open: LookbackRecord | null = null;
    const name = list.find((r) => r.record.category_name)?.record.category_name ?? String(categoryId);
    const forget = (last: LookbackRecord) => {
      const state = stateForAction(last.action);
      if (last.date < todayText && (state === 'Working' || state === 'OnBreak')) {
        found.push({ categoryId, categoryName: name, date: last.date, datetime: last.datetime, action: last.action, state });
      }
    };
    for (const { record } of list) {
      const state = stateForAction(record.action);
      if (open && record.action === 'in' && record.date !== open.date) forget(open);
      if (state === 'Working' || state === 'OnBreak') open = record;
      else if (state === 'Finished') {
        open = null;
      }
    }
    if (open) forget(open);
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
