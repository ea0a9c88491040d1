// What the time clock screen shows, derived from the month's records: each category's state today, the
// buttons that fit it, and the activity overview (streak, this week, the month's heat map). Everything here
// is pure; the screen passes "today" in, so nothing reads the clock behind the caller's back.

import type { Category, HistoryRecord } from '../commands';

export type WorkState = 'NotStarted' | 'Working' | 'OnBreak' | 'Finished';

/** The state a category is in after a record with this action. */
export function stateForAction(action: string): WorkState {
  switch (action) {
    case 'in':
    case 'back':
      return 'Working';
    case 'break':
      return 'OnBreak';
    case 'out':
      return 'Finished';
    default:
      return 'NotStarted';
  }
}

export const CLOCK_ACTION_LABELS: Readonly<Record<string, string>> = {
  in: '開始',
  break: '休憩開始',
  back: '休憩終了',
  out: '終了',
  log: '記録',
};

/** The action's label for the dialog title and the completion message; an unknown action shows as itself. */
export function clockActionLabel(action: string): string {
  return Object.hasOwn(CLOCK_ACTION_LABELS, action) ? CLOCK_ACTION_LABELS[action] : action;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

function dateText(year: number, month: number, day: number): string {
  return `${String(year).padStart(4, '0')}-${pad2(month)}-${pad2(day)}`;
}

/** The local calendar date as YYYY-MM-DD, the form the records' `date` is compared with. */
export function localDateText(date: Date): string {
  return dateText(date.getFullYear(), date.getMonth() + 1, date.getDate());
}

/** The local calendar day `days` away; built from the calendar so a daylight-saving day is still one day. */
function addDays(date: Date, days: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);
}

// Records carry date-time text with an offset. Ordering by text alone goes wrong as soon as two offsets
// meet (an edited record in +09:00 next to one the service wrote in UTC), so parsed instants come first;
// text the browser cannot parse sorts after them, by text.
function compareDatetime(a: string, b: string): number {
  const ta = Date.parse(a);
  const tb = Date.parse(b);
  const aOk = !Number.isNaN(ta);
  const bOk = !Number.isNaN(tb);
  if (aOk && bOk) return ta - tb;
  if (aOk !== bOk) return aOk ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

export type WorkStateMap = Map<number, WorkState>;

/** The members of a history record the states are derived from; a missing category may also come as null. */
export type StateRecord = Pick<HistoryRecord, 'date' | 'datetime' | 'action'> & { category_id?: number | null };

/**
 * Each category's state from today's records: the latest record of the day decides. Records without a
 * category belong to none and change nothing. The result replaces the screen's whole map.
 */
export function todayStates(
  records: readonly StateRecord[],
  today: Date,
): WorkStateMap {
  const day = localDateText(today);
  const todays = records.filter((r) => r.date === day).sort((a, b) => compareDatetime(a.datetime, b.datetime));
  const states: WorkStateMap = new Map();
  for (const record of todays) {
    if (record.category_id == null) continue;
    states.set(record.category_id, stateForAction(record.action));
  }
  return states;
}

export function stateOf(states: ReadonlyMap<number, WorkState>, categoryId: number): WorkState {
  return states.get(categoryId) ?? 'NotStarted';
}

/** A copy of the map with one category moved on by an action just recorded. */
export function withRecordedAction(
  states: ReadonlyMap<number, WorkState>,
  categoryId: number,
  action: string,
): WorkStateMap {
  const next: WorkStateMap = new Map(states);
  next.set(categoryId, stateForAction(action));
  return next;
}

export type ActivityMap = Map<string, number>;

/** Number of records per date text; a date is active when it is a key. */
export function activityMap(records: readonly Pick<HistoryRecord, 'date'>[]): ActivityMap {
  const counts: ActivityMap = new Map();
  for (const record of records) counts.set(record.date, (counts.get(record.date) ?? 0) + 1);
  return counts;
}

/**
 * Consecutive active days ending today, or ending yesterday while today has nothing yet (a streak is not
 * broken before the day is over).
 */
export function currentStreak(activity: ReadonlyMap<string, number>, today: Date): number {
  let day = activity.has(localDateText(today)) ? today : addDays(today, -1);
  let streak = 0;
  while (activity.has(localDateText(day))) {
    streak += 1;
    day = addDays(day, -1);
  }
  return streak;
}

export interface WeekDay {
  date: string;
  label: string;
  active: boolean;
  isToday: boolean;
}

const WEEK_LABELS = ['M', 'T', 'W', 'T', 'F', 'S', 'S'] as const;

/** Days since the week's Monday: 0 for Monday … 6 for Sunday (getDay counts from Sunday = 0). */
const mondayOffset = (date: Date) => (date.getDay() + 6) % 7;

/** Monday through Sunday of the week holding today. */
export function weekStrip(activity: ReadonlyMap<string, number>, today: Date): WeekDay[] {
  const todayText = localDateText(today);
  const monday = addDays(today, -mondayOffset(today));
  return WEEK_LABELS.map((label, i) => {
    const date = localDateText(addDays(monday, i));
    return { date, label, active: activity.has(date), isToday: date === todayText };
  });
}

export type HeatLevel = 0 | 1 | 2 | 3;

export interface HeatCell {
  day: number;
  date: string;
  count: number;
  level: HeatLevel;
  isToday: boolean;
  tooltip: string;
}

export interface HeatMap {
  title: string;
  /** Empty cells before the 1st in a Monday-first grid. */
  leading: number;
  cells: HeatCell[];
}

/** The month (1–12) as a Monday-first grid of days, shaded by each day's record count. */
export function heatMap(
  year: number,
  month: number,
  activity: ReadonlyMap<string, number>,
  today: Date,
): HeatMap {
  const todayText = localDateText(today);
  const days = new Date(year, month, 0).getDate();
  const cells: HeatCell[] = [];
  for (let day = 1; day <= days; day++) {
    const date = dateText(year, month, day);
    const count = activity.get(date) ?? 0;
    const level = Math.max(0, Math.min(3, count)) as HeatLevel;
    cells.push({ day, date, count, level, isToday: date === todayText, tooltip: `${month}/${day}: ${count}件` });
  }
  return { title: `${year}年${month}月`, leading: mondayOffset(new Date(year, month - 1, 1)), cells };
}

export interface ClockButton {
  action: string;
  label: string;
  ariaLabel: string;
}

export interface CategoryControls {
  badge: null | '計測中' | '休憩中';
  buttons: ClockButton[];
}

/**
 * The badge and buttons of one category row. A one-shot category only ever logs; every other category is
 * timed and offers what its state allows. The name goes in as plain text: the row renders it as text.
 */
export function categoryControls(
  category: Pick<Category, 'name' | 'category_type'>,
  state: WorkState,
): CategoryControls {
  const name = category.name;
  if (category.category_type === 'one_shot') {
    return { badge: null, buttons: [{ action: 'log', label: '記録', ariaLabel: `${name}を記録する` }] };
  }
  switch (state) {
    case 'Working':
      return {
        badge: '計測中',
        buttons: [
          { action: 'break', label: '休憩', ariaLabel: `${name}の休憩を開始する` },
          { action: 'out', label: '終了', ariaLabel: `${name}を終了する` },
        ],
      };
    case 'OnBreak':
      return {
        badge: '休憩中',
        buttons: [{ action: 'back', label: '休憩終了', ariaLabel: `${name}の休憩を終了する` }],
      };
    default:
      return { badge: null, buttons: [{ action: 'in', label: '開始', ariaLabel: `${name}を開始する` }] };
  }
}

export const MEMO_MAX_LENGTH = 255;

/**
 * The memo's length as the user counts it: in code points, so an emoji or a rare kanji outside the basic
 * plane is one character, not the two UTF-16 units a textarea's maxlength would see. The dialog's counter
 * uses this too, so counter and check never disagree.
 */
export function memoLength(memo: string): number {
  return Array.from(memo).length;
}

/**
 * The number typed into the value field, or null when there is none. Blank text is no value (Number('')
 * would make it 0), and neither is text that is not a finite number: it cannot travel as a JSON number.
 */
export function parseRecordValue(valueText: string): number | null {
  const text = valueText.trim();
  if (text === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

export interface RecordInput {
  categoryType: string;
  valueText: string;
  memo: string;
}

/** The dialog's checks before anything is sent: the first failing one's message, or null. */
export function validateRecordInput({ categoryType, valueText, memo }: RecordInput): string | null {
  if (categoryType === 'one_shot') {
    const value = parseRecordValue(valueText);
    if (value !== null && value < 0) return '値は0以上で入力してください。';
  }
  if (memoLength(memo) > MEMO_MAX_LENGTH) return 'メモは255文字以内で入力してください。';
  return null;
}

export function recordDialogTitle(name: string, action: string): string {
  return `${name} - ${clockActionLabel(action)}`;
}

export function completionText(name: string, action: string): string {
  return `${name}: ${clockActionLabel(action)}を記録しました`;
}
