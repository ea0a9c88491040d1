import { describe, expect, it } from 'vitest';
import type { HistoryRecord } from '../../../src/lib/commands';
import { activityWithPending, withPending } from '../../../src/lib/offline/merge';
import { entry } from '../../support/offline';

const record = (id: number, date: string, time: string, extra: Partial<HistoryRecord> = {}): HistoryRecord => ({
  id,
  action: 'in',
  date,
  memo: '',
  category_id: 1,
  datetime: `${date}T${time}:00+09:00`,
  created_at: '',
  updated_at: '',
  ...extra,
});
const ids = (records: { id?: number }[]) => records.map((r) => r.id);
const NOVEMBER = { year: 2026, month: 11 };

describe('pending entries among the month', () => {
  it.each([
    ['after the records of its day that are not later', [record(1, '2026-11-10', '07:00'), record(2, '2026-11-10', '09:00')], [1, -1, 2]],
    ['after the last record of its day', [record(1, '2026-11-10', '07:00'), record(2, '2026-11-11', '09:00')], [1, -1, 2]],
    ['at the end on a day without records', [record(1, '2026-11-03', '07:00')], [1, -1]],
    ['the records keeping the order they came in', [record(2, '2026-11-10', '09:30'), record(1, '2026-11-10', '07:00')], [-1, 2, 1]],
  ])('goes %s', (_, records, expected) => {
    expect(ids(withPending(records, [entry(1)], NOVEMBER))).toEqual(expected);
  });

  it('is the record it will be: at the moment pressed, dated by the day pressed, with the category as it was', () => {
    const [shown] = withPending([], [entry(4, { action: 'log', category_type: 'one_shot', value: 2, unit: '杯', memo: '朝', category_color: null })]);
    expect(shown).toEqual({
      id: -4,
      action: 'log',
      date: '2026-11-10',
      memo: '朝',
      category_id: 1,
      category_name: '仕事',
      category_type: 'one_shot',
      unit: '杯',
      value: 2,
      category_color: undefined,
      datetime: '2026-11-10T08:00:00+09:00',
      created_at: '2026-11-09T23:00:01Z',
      updated_at: '2026-11-09T23:00:01Z',
    });
  });

  it("leaves out refused entries and other months' entries, and puts an entry in place of the record it became", () => {
    const entries = [
      entry(1, { state: 'refused' }),
      entry(2, { pressed_at: '2026-10-31T23:00:00+09:00' }),
      entry(3, { state: 'needs_time', record_id: 7, pressed_at: '2026-11-02T08:00:00+09:00' }),
    ];
    const records = [record(7, '2026-11-12', '10:00'), record(8, '2026-11-12', '11:00')];
    expect(ids(withPending(records, entries, NOVEMBER))).toEqual([8, -3]);
    expect(ids(withPending(records, [], NOVEMBER))).toEqual([7, 8]);
  });

  it('counts in the activity on the work day pressed, within the month only', () => {
    const activity = new Map([['2026-11-10', 2]]);
    const entries = [entry(1), entry(2, { pressed_at: '2026-11-11T03:00:00+09:00' }), entry(3, { pressed_at: '2026-12-01T08:00:00+09:00' }), entry(4, { state: 'refused' })];
    expect(activityWithPending(activity, entries, NOVEMBER)).toEqual(new Map([['2026-11-10', 3], ['2026-11-11', 1]]));
    // Before a work-day boundary of 04:00, 03:00 is the day before.
    expect(activityWithPending(activity, entries, NOVEMBER, { day_boundary: '04:00' })).toEqual(new Map([['2026-11-10', 4]]));
    expect(activityWithPending(activity, [], NOVEMBER)).toBe(activity);
  });
});
