// The preferences as the program answers them with no file: its defaults.
import type { Preferences } from '../../src/lib/commands';

export const defaults = (): Preferences => ({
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
