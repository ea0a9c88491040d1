// What the time clock screen shows, derived from the records: each category's state in the current work
// day with its running time and the day's totals, the buttons that fit it, and the activity overview
// (streak, this week, the month's heat map). Everything here is pure; the screen passes "now" in, so
// nothing reads the clock behind the caller's back.

import type { Category, HistoryRecord } from '../commands';
import { DEFAULT_PREFERENCES, type Preferences } from '../preferences';
import { addDays as addDateDays, boundaryMinutes, currentWorkDay, localDate, monthsBetween, recordWorkDay, wallClock, wallTimeText } from '../attendance/days';
import { MINUTE, breakSoFar, replay, workedSoFar, type MachineRecord, type Session } from '../attendance/machine';
import { countsAsWork } from '../attendance/summary';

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

export type WorkStateMap = Map<number, WorkState>;

/** The members of a history record the states are derived from; a missing category may also come as null. */
export type StateRecord = Pick<HistoryRecord, 'date' | 'datetime' | 'action'> & { category_id?: number | null };

/** A running session as its row shows it. */
export interface RunningSession {
  /** Worked minutes so far, breaks left out. */
  worked: number;
  /** Minutes of the break under way; null while working. */
  onBreak: number | null;
  /** "09:00から", "昨日 22:00から". */
  since: string;
  /** It began in an earlier work day, which it counts for. */
  carried: boolean;
  /** The same to the millisecond, for what shows them elsewhere (the tray, the command line). */
  startedAt: number;
  breakStartedAt: number | null;
  workedMs: number;
}

export interface CategoryDay {
  state: WorkState;
  running: RunningSession | null;
  /** Worked minutes of the current work day, the running session's included when it began in it. */
  today: number;
  /** The same in milliseconds. */
  todayMs: number;
}

export interface ClockDay {
  /** The current work day, YYYY-MM-DD. */
  workDay: string;
  /** One entry per category with a record in the work day or a session still running, in order of appearance. */
  categories: Map<number, CategoryDay>;
}

/** "22:00から", "昨日 22:00から" or "12月3日 22:00から": the start as the clock on the wall showed it. */
export function sinceText(startText: string, now: Date): string {
  const wall = wallClock(startText);
  if (!wall) return '';
  const today = localDate(now);
  const time = wallTimeText(wall);
  if (wall.date === today) return `${time}から`;
  if (wall.date === addDateDays(today, -1)) return `昨日 ${time}から`;
  const [, m, d] = wall.date.split('-').map(Number);
  return `${m}月${d}日 ${time}から`;
}

type ClockPreferences = Pick<Preferences, 'day_boundary' | 'forgotten_clock_out_hours'>;

/**
 * Each category's state, running session and total in the work day holding `now`. A session still running
 * decides the state (one begun yesterday is still working); otherwise the day's last action does, as it
 * always has. Records without a category belong to none and change nothing.
 */
export function clockDay(records: readonly StateRecord[], now: Date, prefs: ClockPreferences = DEFAULT_PREFERENCES): ClockDay {
  const boundary = boundaryMinutes(prefs.day_boundary);
  const workDay = currentWorkDay(now, boundary);
  const at = now.getTime();
  const byCategory = new Map<number, StateRecord[]>();
  for (const record of records) {
    if (record.category_id == null) continue;
    const list = byCategory.get(record.category_id);
    if (list) list.push(record);
    else byCategory.set(record.category_id, [record]);
  }

  const found: { id: number; first: number; day: CategoryDay }[] = [];
  for (const [id, list] of byCategory) {
    const { days, open } = replay(list as MachineRecord[], {
      boundary,
      carryLimitHours: prefs.forgotten_clock_out_hours,
      now: { at, day: workDay },
    });
    const todays = list
      .map((r) => ({ r, t: Date.parse(r.datetime) }))
      .filter(({ r, t }) => Number.isFinite(t) && recordWorkDay(r, boundary) === workDay)
      .sort((a, b) => a.t - b.t);
    const live: Session | null = open && open.outcome === 'open' ? open : null;
    if (!live && todays.length === 0) continue;
    const closed = days.get(workDay)?.workedMs ?? 0;
    let today = Math.round(closed / MINUTE);
    let todayMs = closed;
    let running: RunningSession | null = null;
    if (live) {
      running = {
        worked: Math.floor(workedSoFar(live, at) / MINUTE),
        onBreak: live.state === 'on_break' ? Math.floor(breakSoFar(live, at) / MINUTE) : null,
        since: sinceText(live.startText, now),
        carried: live.day < workDay,
        startedAt: live.start,
        breakStartedAt: live.breakStart,
        workedMs: workedSoFar(live, at),
      };
      // While a session runs the day's total counts whole minutes up, as the running time does.
      if (live.day === workDay) {
        todayMs = closed + workedSoFar(live, at);
        today = Math.floor(todayMs / MINUTE);
      }
    }
    const state: WorkState = live ? (live.state === 'on_break' ? 'OnBreak' : 'Working') : stateForAction(todays[todays.length - 1].r.action);
    const first = Math.min(live ? live.start : Infinity, todays.length ? todays[0].t : Infinity);
    found.push({ id, first, day: { state, running, today, todayMs } });
  }
  found.sort((a, b) => a.first - b.first);
  return { workDay, categories: new Map(found.map((f) => [f.id, f.day])) };
}

/** The work day holding `now`, YYYY-MM-DD. */
export function workDayAt(now: Date, prefs: Pick<Preferences, 'day_boundary'> = DEFAULT_PREFERENCES): string {
  return currentWorkDay(now, boundaryMinutes(prefs.day_boundary));
}

/**
 * The months (1–12) whose records the time clock replays: those from the start of the current work day, or
 * from the earliest start of a session that may still be running past it, to today. On the 1st that is the
 * previous month too.
 */
export function clockMonths(now: Date, prefs: ClockPreferences = DEFAULT_PREFERENCES): { year: number; month: number }[] {
  const workDay = currentWorkDay(now, boundaryMinutes(prefs.day_boundary));
  const hours = Number.isFinite(prefs.forgotten_clock_out_hours) ? Math.max(0, prefs.forgotten_clock_out_hours) : 0;
  const carried = localDate(new Date(now.getTime() - hours * 3_600_000));
  return monthsBetween(carried < workDay ? carried : workDay, localDate(now));
}

/** Each category's state in the work day holding `today`; the result replaces the screen's whole map. */
export function todayStates(records: readonly StateRecord[], today: Date, prefs: ClockPreferences = DEFAULT_PREFERENCES): WorkStateMap {
  return new Map([...clockDay(records, today, prefs).categories].map(([id, day]) => [id, day.state]));
}

/** Worked minutes of the current work day over the duration categories counted as work. */
export function workedToday(
  day: ClockDay,
  categories: readonly Pick<Category, 'id' | 'category_type'>[],
  prefs: Pick<Preferences, 'excluded_work_category_ids'> = DEFAULT_PREFERENCES,
): number {
  let total = 0;
  for (const category of categories) {
    if (category.category_type !== 'duration' || !countsAsWork(category.id, prefs)) continue;
    total += day.categories.get(category.id)?.today ?? 0;
  }
  return total;
}

/**
 * The record an action just recorded stands for until the records are read again: its time is now, on the
 * machine's clock with the machine's offset, so the running time starts at once.
 */
export function recordedNow(categoryId: number, action: string, now: Date): StateRecord {
  const offset = -now.getTimezoneOffset();
  const sign = offset < 0 ? '-' : '+';
  const abs = Math.abs(offset);
  const pad = (n: number) => String(n).padStart(2, '0');
  const date = localDate(now);
  const datetime = `${date}T${pad(now.getHours())}:${pad(now.getMinutes())}:${pad(now.getSeconds())}${sign}${pad(Math.floor(abs / 60))}:${pad(abs % 60)}`;
  return { date, datetime, action, category_id: categoryId };
}

export function stateOf(states: ReadonlyMap<number, WorkState>, categoryId: number): WorkState {
  return states.get(categoryId) ?? 'NotStarted';
}

export type ActivityMap = Map<string, number>;

/**
 * Number of records per work day; a day is active when it is a key. A record before the work-day boundary
 * counts for the day before.
 */
export function activityMap(
  records: readonly (Pick<HistoryRecord, 'date'> & { datetime?: string })[],
  prefs: Pick<Preferences, 'day_boundary'> = DEFAULT_PREFERENCES,
): ActivityMap {
  const boundary = boundaryMinutes(prefs.day_boundary);
  const counts: ActivityMap = new Map();
  for (const record of records) {
    const day = recordWorkDay(record, boundary) ?? record.date;
    counts.set(day, (counts.get(day) ?? 0) + 1);
  }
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

/** Labels of ISO weekdays 1 (Monday) … 7 (Sunday). */
const WEEKDAY_LABELS = ['M', 'T', 'W', 'T', 'F', 'S', 'S'] as const;

const validWeekStart = (weekStart: number) => (Number.isInteger(weekStart) && weekStart >= 1 && weekStart <= 7 ? weekStart : 1);

/** Days since the week's first day (ISO weekday `weekStart`; getDay counts from Sunday = 0). */
const weekOffset = (date: Date, weekStart: number) => (((date.getDay() + 6) % 7) + 1 - validWeekStart(weekStart) + 7) % 7;

/** The seven days of the week holding today, from the week's first day (Monday unless told otherwise). */
export function weekStrip(activity: ReadonlyMap<string, number>, today: Date, weekStart = 1): WeekDay[] {
  const todayText = localDateText(today);
  const first = addDays(today, -weekOffset(today, weekStart));
  return Array.from({ length: 7 }, (_, i) => {
    const date = localDateText(addDays(first, i));
    const label = WEEKDAY_LABELS[(validWeekStart(weekStart) - 1 + i) % 7];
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
  /** Empty cells before the 1st in a grid whose first column is the week's first day. */
  leading: number;
  cells: HeatCell[];
}

/** The month (1–12) as a grid of weeks (Monday first unless told otherwise), shaded by each day's record count. */
export function heatMap(
  year: number,
  month: number,
  activity: ReadonlyMap<string, number>,
  today: Date,
  weekStart = 1,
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
  return { title: `${year}年${month}月`, leading: weekOffset(new Date(year, month - 1, 1), weekStart), cells };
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
