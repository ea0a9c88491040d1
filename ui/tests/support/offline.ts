// Entries of the offline queue as the program lists them, for the tests of the badge, the list and the
// screens that show them.
import type { OfflineEntry, OfflineQueue } from '../../src/lib/commands';

export const entry = (id: number, extra: Partial<OfflineEntry> = {}): OfflineEntry => ({
  id,
  category_id: 1,
  category_name: '仕事',
  category_type: 'duration',
  category_color: '#34c759',
  unit: null,
  action: 'in',
  memo: '',
  value: null,
  pressed_at: '2026-11-10T08:00:00+09:00',
  state: 'waiting',
  attempts: 0,
  message: null,
  record_id: null,
  queued_at: '2026-11-09T23:00:01Z',
  ...extra,
});

export const queue = (entries: OfflineEntry[], extra: Partial<OfflineQueue> = {}): OfflineQueue => ({
  available: true,
  entries,
  unsent: entries.filter((e) => e.state !== 'refused').length,
  moved_aside: null,
  error: null,
  ...extra,
});
