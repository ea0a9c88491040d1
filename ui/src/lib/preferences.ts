// The user's preferences as the screens follow them: the work day, targets, and the desktop's helpers. They are
// the program's (preferences.json, read once after sign-in by preferences/store.ts and replaced when the 設定
// dialog saves); until that read has answered, or when it fails, the screens follow the defaults.
import { derived, type Readable } from 'svelte/store';
import type { Preferences } from './commands';
import { currentPreferences, ensurePreferences } from './preferences/store';

export type { Preferences };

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
export const preferences: Readable<Preferences> = derived(currentPreferences, (read) => read ?? DEFAULT_PREFERENCES);

/** Reads the preferences once (later calls share that read) and answers the ones in force. */
export async function loadPreferences(): Promise<Preferences> {
  return (await ensurePreferences()) ?? DEFAULT_PREFERENCES;
}
