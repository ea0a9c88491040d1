import { describe, expect, it } from 'vitest';
import { formOf, hoursAndMinutes, parseHoursAndMinutes, preferencesOf, setCountsAsWork } from '../../../src/lib/preferences/form';
import { defaults } from '../../support/preferences';

describe('preferences form', () => {
  it.each([
    ['8:00', 480],
    ['7:30', 450],
    [' 40:00 ', 2400],
    ['8', 480],
    ['0:00', 0],
    ['168:00', 10080],
    ['25:00', 1500], // out of range is the program's to refuse, with its own text
    ['8:5', null],
    ['8:60', null],
    ['-1:00', null],
    ['8.5', null],
    ['', null],
    ['八時間', null],
  ])('reads the target %j as %s minutes', (text, minutes) => {
    expect(parseHoursAndMinutes(text)).toBe(minutes);
  });

  it('shows targets as hours and minutes, and sends back exactly the record it was given', () => {
    expect([480, 450, 2400, 0, 5].map(hoursAndMinutes)).toEqual(['8:00', '7:30', '40:00', '0:00', '0:05']);
    const stored = { ...defaults(), daily_target_minutes: 455, excluded_work_category_ids: [4, 2], week_start: 7 };
    expect(preferencesOf(formOf(stored))).toEqual({ preferences: stored });
  });

  it.each([
    ['daily_target', '8時間', '1日の所定労働時間は 8:00 のように時間:分で入力してください'],
    ['weekly_target', '40:0', '1週間の所定労働時間は 40:00 のように時間:分で入力してください'],
    ['forgotten_clock_out_hours', null, '打刻忘れの通知は整数の時間で入力してください'],
    ['reminder_after_hours', 1.5, 'リマインダーの経過時間は整数の時間で入力してください'],
    ['idle_minutes', undefined, '離席とみなす時間は整数の分で入力してください'],
  ] as const)('refuses a %s it cannot send', (field, value, text) => {
    expect(preferencesOf({ ...formOf(defaults()), [field]: value })).toEqual({ error: text });
  });

  it('leaves a category out of work time and back in, keeping the ids of categories it does not list', () => {
    const form = formOf({ ...defaults(), excluded_work_category_ids: [99] });
    setCountsAsWork(form, 2, false);
    setCountsAsWork(form, 2, false);
    expect(form.excluded_work_category_ids).toEqual([99, 2]);
    setCountsAsWork(form, 2, true);
    expect(form.excluded_work_category_ids).toEqual([99]);
  });
});
