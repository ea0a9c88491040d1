// What the settings dialog holds while the user types, and the record it sends. The program checks every
// range and refuses a value out of range with its own text; here only what cannot be sent at all is caught
// (a target that is not hours and minutes, a count that is not a whole number).
import type { Preferences } from '../commands';

/** The week's first day, as the dialog offers it (ISO weekday numbers). */
export const WEEKDAYS = [
  { value: 1, label: '月曜日' },
  { value: 2, label: '火曜日' },
  { value: 3, label: '水曜日' },
  { value: 4, label: '木曜日' },
  { value: 5, label: '金曜日' },
  { value: 6, label: '土曜日' },
  { value: 7, label: '日曜日' },
] as const;

/** The dialog's fields: the record, with the two targets as "H:MM" texts and the counts as the inputs give them. */
export type PreferencesForm = Omit<
  Preferences,
  'daily_target_minutes' | 'weekly_target_minutes' | 'forgotten_clock_out_hours' | 'reminder_after_hours' | 'idle_minutes'
> & {
  daily_target: string;
  weekly_target: string;
  /** A number input's value: a number, or null/undefined while it is empty or not a number. */
  forgotten_clock_out_hours: number | null | undefined;
  reminder_after_hours: number | null | undefined;
  idle_minutes: number | null | undefined;
};

/** Minutes as "H:MM" (480 → "8:00", 2400 → "40:00"). */
export function hoursAndMinutes(minutes: number): string {
  return `${Math.floor(minutes / 60)}:${String(minutes % 60).padStart(2, '0')}`;
}

const DURATION = /^(\d{1,3})(?::([0-5]\d))?$/;

/** "H:MM" (or whole hours, "8") as minutes; null for anything else. */
export function parseHoursAndMinutes(text: string): number | null {
  const match = DURATION.exec(text.trim());
  if (!match) return null;
  return Number(match[1]) * 60 + Number(match[2] ?? 0);
}

export function formOf(p: Preferences): PreferencesForm {
  return {
    ...p,
    excluded_work_category_ids: [...p.excluded_work_category_ids],
    daily_target: hoursAndMinutes(p.daily_target_minutes),
    weekly_target: hoursAndMinutes(p.weekly_target_minutes),
  };
}

/** Whether the category counts as work time: every duration category does unless it is left out. */
export function countsAsWork(form: PreferencesForm, categoryId: number): boolean {
  return !form.excluded_work_category_ids.includes(categoryId);
}

/**
 * Counts the category as work time or leaves it out. The ids of categories the dialog does not list (one
 * deleted since, or a list that could not be read) stay as they are.
 */
export function setCountsAsWork(form: PreferencesForm, categoryId: number, counts: boolean): void {
  const others = form.excluded_work_category_ids.filter((id) => id !== categoryId);
  form.excluded_work_category_ids = counts ? others : [...others, categoryId];
}

function wholeNumber(value: number | null | undefined): number | null {
  return typeof value === 'number' && Number.isInteger(value) ? value : null;
}

/** The record to send, or the text of the first field that cannot be sent. */
export function preferencesOf(form: PreferencesForm): { preferences: Preferences } | { error: string } {
  const daily = parseHoursAndMinutes(form.daily_target);
  if (daily === null) return { error: '1日の所定労働時間は 8:00 のように時間:分で入力してください' };
  const weekly = parseHoursAndMinutes(form.weekly_target);
  if (weekly === null) return { error: '1週間の所定労働時間は 40:00 のように時間:分で入力してください' };
  const forgotten = wholeNumber(form.forgotten_clock_out_hours);
  if (forgotten === null) return { error: '打刻忘れの通知は整数の時間で入力してください' };
  const reminderAfter = wholeNumber(form.reminder_after_hours);
  if (reminderAfter === null) return { error: 'リマインダーの経過時間は整数の時間で入力してください' };
  const idle = wholeNumber(form.idle_minutes);
  if (idle === null) return { error: '離席とみなす時間は整数の分で入力してください' };
  return {
    preferences: {
      day_boundary: form.day_boundary,
      daily_target_minutes: daily,
      weekly_target_minutes: weekly,
      week_start: Number(form.week_start),
      excluded_work_category_ids: [...form.excluded_work_category_ids],
      forgotten_clock_out_hours: forgotten,
      offline_auto_queue: form.offline_auto_queue,
      close_to_tray: form.close_to_tray,
      reminders_enabled: form.reminders_enabled,
      reminder_time: form.reminder_time,
      reminder_after_hours: reminderAfter,
      autostart: form.autostart,
      idle_detection_enabled: form.idle_detection_enabled,
      idle_minutes: idle,
    },
  };
}
