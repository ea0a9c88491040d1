// The user's preferences: the work day, targets, and the desktop's helpers. The screens read them through
// `preferences`; `loadPreferences()` is the one place that fetches them.

import { writable } from 'svelte/store';

export interface Preferences {
  /** "HH:MM": records before it belong to the previous work day (日付の区切り). */
  day_boundary: string;
  /** 所定労働時間 per day, in minutes. */
  daily_target_minutes: number;
  weekly_target_minutes: number;
  /** ISO weekday the week starts on: 1 = Monday … 7 = Sunday. */
  week_start: number;
  /** Duration categories that are not counted as work time. */
  excluded_work_category_ids: number[];
  /** A session open longer than this is taken as a forgotten clock-out. */
  forgotten_clock_out_hours: number;
  offline_auto_queue: boolean;
  close_to_tray: boolean;
  reminders_enabled: boolean;
  /** "HH:MM" */
  reminder_time: string;
  reminder_after_hours: number;
  autostart: boolean;
  idle_detection_enabled: boolean;
  idle_minutes: number;
}

export const DEFAULT_PREFERENCES: Readonly<Preferences> = Object.freeze({
  day_boundary: '00:00',
  daily_target_minutes: 480,
  weekly_target_minutes: 2400,
  week_start: 1,
  excluded_work_category_ids: [],
  forgotten_clock_out_hours: 16,
  offline_auto_queue: false,
  close_to_tray: false,
  reminders_enabled: true,
  reminder_time: '20:00',
  reminder_after_hours: 10,
  autostart: false,
  idle_detection_enabled: true,
  idle_minutes: 10,
});

/** The preferences in force; the defaults until they have been read. */
export const preferences = writable<Preferences>({ ...DEFAULT_PREFERENCES });

/**
 * Reads the preferences and makes them the ones in force. There is no stored file to read yet, so these
 * are the defaults.
 */
export async function loadPreferences(): Promise<Preferences> {
  const loaded: Preferences = { ...DEFAULT_PREFERENCES, excluded_work_category_ids: [] };
  preferences.set(loaded);
  return loaded;
}
