import { describe, expect, it } from 'vitest';
import {
  activityMap,
  categoryControls,
  clockActionLabel,
  clockDay,
  clockMonths,
  completionText,
  currentStreak,
  heatMap,
  localDateText,
  parseRecordValue,
  recordDialogTitle,
  recordedNow,
  stateForAction,
  stateOf,
  todayStates,
  validateRecordInput,
  weekStrip,
  workedToday,
  type StateRecord,
  type WorkState,
} from '../../../src/lib/clock/timeclock';
import { DEFAULT_PREFERENCES } from '../../../src/lib/preferences';

// Local calendar dates, so the tests mean the same in every time zone.
const day = (y: number, m: number, d: number, h = 9) => new Date(y, m - 1, d, h, 30);
const TODAY = day(2024, 6, 12);

type Rec = StateRecord;
const rec = (date: string, time: string, action: string, category_id: number | null = 1): Rec => ({
  date,
  datetime: `${date}T${time}:00+09:00`,
  action,
  category_id,
});
const activity = (...dates: string[]) => activityMap(dates.map((date) => ({ date })));

describe('stateForAction', () => {
  it.each<[string, WorkState]>([
    ['in', 'Working'],
    ['back', 'Working'],
    ['break', 'OnBreak'],
    ['out', 'Finished'],
    ['log', 'NotStarted'],
    ['IN', 'NotStarted'],
    ['', 'NotStarted'],
  ])('%j gives %s', (action, state) => {
    expect(stateForAction(action)).toBe(state);
  });
});

describe("today's category states", () => {
  const T = '2024-06-12';
  const Y = '2024-06-11';

  it.each<[string, Rec[], [number, WorkState][]]>([
    ['in, break, back', [rec(T, '10:00', 'in'), rec(T, '12:00', 'break'), rec(T, '13:00', 'back')], [[1, 'Working']]],
    ['unsorted input', [rec(T, '13:00', 'back'), rec(T, '10:00', 'in'), rec(T, '12:00', 'break')], [[1, 'Working']]],
    ['out after in, given first', [rec(T, '18:00', 'out'), rec(T, '10:00', 'in')], [[1, 'Finished']]],
    [
      'null and absent category ignored',
      [rec(T, '10:00', 'in'), rec(T, '11:00', 'out', null), { date: T, datetime: `${T}T12:00:00+09:00`, action: 'break' }],
      [[1, 'Working']],
    ],
    ['other days ignored', [rec(Y, '20:00', 'out', 1), rec(Y, '09:00', 'in', 2), rec(T, '08:00', 'in', 1)], [[1, 'Working']]],
    ['several categories', [rec(T, '10:00', 'in', 1), rec(T, '10:05', 'log', 2), rec(T, '11:00', 'break', 3)], [[1, 'Working'], [2, 'NotStarted'], [3, 'OnBreak']]],
    [
      // 10:00 in Tokyo is 01:00Z, before 03:00Z; ordering the text would put "out" first.
      'instants, not text, across offsets',
      [
        { date: T, datetime: '2024-06-12T03:00:00Z', action: 'out', category_id: 1 },
        { date: T, datetime: '2024-06-12T10:00:00+09:00', action: 'in', category_id: 1 },
      ],
      [[1, 'Finished']],
    ],
    ['no records', [], []],
  ])('%s', (_, records, expected) => {
    expect([...todayStates(records, TODAY)]).toEqual(expected);
  });

  it.each<[string, string[], WorkState, string[]]>([
    ['in, break, back', ['in', 'break', 'back'], 'Working', ['休憩', '終了']],
    ['then out', ['in', 'break', 'back', 'out'], 'Finished', ['開始']],
  ])('%s gives %s with the right buttons', (_, actions, state, labels) => {
    const times = ['10:00', '12:00', '13:00', '18:00'];
    const states = todayStates(actions.map((a, i) => rec(T, times[i], a)), TODAY);
    expect(stateOf(states, 1)).toBe(state);
    const controls = categoryControls({ name: '開発', category_type: 'duration' }, stateOf(states, 1));
    expect(controls.buttons.map((b) => b.label)).toEqual(labels);
  });

  it('an unknown category is NotStarted; an action just recorded moves the state at once', () => {
    const before = [recordedNow(1, 'in', day(2024, 6, 12, 8))];
    const after = todayStates([...before, recordedNow(1, 'break', TODAY)], TODAY);
    expect(stateOf(todayStates(before, TODAY), 1)).toBe('Working');
    expect(stateOf(after, 1)).toBe('OnBreak');
    expect(stateOf(after, 99)).toBe('NotStarted');
  });
});

describe('the clock day: running time, totals and sessions carried past midnight', () => {
  // Records on the machine's own clock (local time with its offset), so the cases hold in every zone.
  const at = (d: number, h: number, m: number) => new Date(2024, 5, d, h, m);
  const r = (d: number, h: number, m: number, action: string, category = 1) => recordedNow(category, action, at(d, h, m));
  const shown = (records: StateRecord[], now: Date, prefs = {}) => {
    const entry = clockDay(records, now, { ...DEFAULT_PREFERENCES, ...prefs }).categories.get(1);
    return entry ? [entry.state, entry.running && [entry.running.worked, entry.running.onBreak, entry.running.since, entry.running.carried], entry.today] : null;
  };

  it.each<[string, StateRecord[], Date, object, unknown]>([
    ['working since this morning', [r(12, 9, 0, 'in')], at(12, 10, 23), {}, ['Working', [83, null, '09:00から', false], 83]],
    ['on a break', [r(12, 9, 0, 'in'), r(12, 10, 11, 'break')], at(12, 10, 23), {}, ['OnBreak', [71, 12, '09:00から', false], 71]],
    ['a second session', [r(12, 9, 0, 'in'), r(12, 12, 0, 'out'), r(12, 13, 0, 'in')], at(12, 14, 30), {}, ['Working', [90, null, '13:00から', false], 270]],
    ['finished', [r(12, 9, 0, 'in'), r(12, 17, 0, 'out')], at(12, 18, 0), {}, ['Finished', null, 480]],
    // The 01:00 fault: the night shift is still working, and counts for the day it began.
    ['a night shift at 01:00', [r(11, 22, 0, 'in')], at(12, 1, 0), {}, ['Working', [180, null, '昨日 22:00から', true], 0]],
    ['a night shift at 01:00 with a 05:00 boundary', [r(11, 22, 0, 'in')], at(12, 1, 0), { day_boundary: '05:00' }, ['Working', [180, null, '昨日 22:00から', false], 180]],
    ['a night shift ended this morning', [r(11, 22, 0, 'in'), r(12, 6, 0, 'out')], at(12, 9, 0), {}, ['Finished', null, 0]],
    ['left open yesterday morning', [r(11, 9, 0, 'in')], at(12, 10, 0), {}, null],
    ['left open, within a longer limit', [r(11, 9, 0, 'in')], at(12, 8, 0), { forgotten_clock_out_hours: 24 }, ['Working', [1380, null, '昨日 09:00から', true], 0]],
  ])('%s', (_, records, now, prefs, expected) => {
    expect(shown(records, now, prefs)).toEqual(expected);
  });

  it('offers "休憩" and "終了" to a night shift, never a second "開始"', () => {
    const states = todayStates([r(11, 22, 0, 'in')], at(12, 1, 0));
    expect(categoryControls({ name: '夜勤', category_type: 'duration' }, stateOf(states, 1)).buttons.map((b) => b.label)).toEqual(['休憩', '終了']);
  });

  it("sums today's worked time over the duration categories counted as work", () => {
    const day = clockDay([r(12, 9, 0, 'in', 1), r(12, 9, 0, 'in', 2), r(12, 9, 0, 'in', 3)], at(12, 10, 0));
    const cats = [
      { id: 1, category_type: 'duration' },
      { id: 2, category_type: 'duration' },
      { id: 3, category_type: 'one_shot' },
    ];
    expect(workedToday(day, cats)).toBe(120);
    expect(workedToday(day, cats, { excluded_work_category_ids: [2] })).toBe(60);
  });

  it.each<[string, Date, object, [number, number][]]>([
    ['on the 2nd', new Date(2024, 6, 2, 9), {}, [[2024, 7]]],
    ['on the 1st', new Date(2024, 6, 1, 9), {}, [[2024, 6], [2024, 7]]],
    ['on the 1st of the year', new Date(2025, 0, 1, 9), {}, [[2024, 12], [2025, 1]]],
    ['at 01:00 on the 1st with a 05:00 boundary', new Date(2024, 6, 1, 1), { day_boundary: '05:00' }, [[2024, 6], [2024, 7]]],
    ['on the 2nd with a two-day limit', new Date(2024, 6, 2, 9), { forgotten_clock_out_hours: 48 }, [[2024, 6], [2024, 7]]],
  ])('reads the months %s', (_, now, prefs, months) => {
    expect(clockMonths(now, { ...DEFAULT_PREFERENCES, ...prefs }).map((m) => [m.year, m.month])).toEqual(months);
  });
});

describe('dates and activity', () => {
  it.each([
    [new Date(2024, 0, 5, 0, 0), '2024-01-05'],
    [new Date(2024, 11, 31, 23, 59), '2024-12-31'],
    [new Date(987, 2, 9), '0987-03-09'],
  ])('local date of %s is %s', (date, text) => {
    expect(localDateText(date)).toBe(text);
  });

  it('counts records per date', () => {
    expect(Object.fromEntries(activity('2024-06-01', '2024-06-03', '2024-06-01'))).toEqual({
      '2024-06-01': 2,
      '2024-06-03': 1,
    });
  });

  it('counts a record before the work-day boundary for the day before', () => {
    const records = [
      { date: '2024-06-12', datetime: '2024-06-12T01:00:00+09:00' },
      { date: '2024-06-12', datetime: '2024-06-12T09:00:00+09:00' },
    ];
    expect(Object.fromEntries(activityMap(records))).toEqual({ '2024-06-12': 2 });
    expect(Object.fromEntries(activityMap(records, { day_boundary: '05:00' }))).toEqual({ '2024-06-11': 1, '2024-06-12': 1 });
  });

  it.each<[string, Date, string[], number]>([
    ['none today, one yesterday', TODAY, ['2024-06-11'], 1],
    ['today and the two previous days', TODAY, ['2024-06-12', '2024-06-11', '2024-06-10', '2024-06-08'], 3],
    ['only two days ago', TODAY, ['2024-06-10'], 0],
    ['only today', TODAY, ['2024-06-12'], 1],
    ['nothing', TODAY, [], 0],
    ['across a month boundary', day(2024, 7, 2), ['2024-07-02', '2024-07-01', '2024-06-30', '2024-06-29'], 4],
    ['across a year boundary, none today', day(2025, 1, 1), ['2024-12-31', '2024-12-30'], 2],
    ['across 29 February', day(2024, 3, 1), ['2024-03-01', '2024-02-29', '2024-02-28'], 3],
    // Shortly after midnight on the day after clocks went forward (where they do), 24 hours back is two days back.
    ['across a daylight-saving change', new Date(2024, 2, 11, 0, 30), ['2024-03-11', '2024-03-10', '2024-03-09'], 3],
  ])('streak: %s', (_, today, dates, streak) => {
    expect(currentStreak(activity(...dates), today)).toBe(streak);
  });
});

describe('week strip', () => {
  const marks = ['2024-06-02', '2024-06-03', '2024-06-09', '2024-06-10'];

  it.each<[string, Date, string, string, number]>([
    // today, first and last date shown, flags Monday..Sunday, index of today
    ['Thursday', day(2024, 6, 6), '2024-06-03..2024-06-09', '1000001', 3],
    ['Sunday is the last day of its week', day(2024, 6, 9), '2024-06-03..2024-06-09', '1000001', 6],
    ['Monday starts a new week', day(2024, 6, 10), '2024-06-10..2024-06-16', '1000000', 0],
    ['a week across months', day(2024, 9, 1), '2024-08-26..2024-09-01', '0000000', 6],
  ])('%s', (_, today, range, flags, todayIndex) => {
    const week = weekStrip(activity(...marks), today);
    expect(`${week[0].date}..${week[6].date}`).toBe(range);
    expect(week.map((d) => (d.active ? '1' : '0')).join('')).toBe(flags);
    expect(week.map((d) => d.isToday)).toEqual(week.map((_, i) => i === todayIndex));
    expect(week.map((d) => d.label).join('')).toBe('MTWTFSS');
  });

  it('starts on the week start the user chose', () => {
    const week = weekStrip(activity(...marks), day(2024, 6, 9), 7);
    expect(`${week[0].date}..${week[6].date}`).toBe('2024-06-09..2024-06-15');
    expect(week.map((d) => d.label).join('')).toBe('SMTWTFS');
    expect(week.map((d) => d.isToday)).toEqual([true, false, false, false, false, false, false]);
    expect(heatMap(2024, 9, new Map(), TODAY, 7).leading).toBe(0);
    expect(heatMap(2024, 6, new Map(), TODAY, 7).leading).toBe(6);
  });
});

describe('heat map', () => {
  it.each([
    [2024, 9, 6, 30], // starts on a Sunday
    [2024, 7, 0, 31], // Monday
    [2024, 6, 5, 30], // Saturday
    [2024, 2, 3, 29], // Thursday, leap year
    [2023, 2, 2, 28],
  ])('%i-%i: %i leading cells, %i days', (year, month, leading, days) => {
    const map = heatMap(year, month, new Map(), TODAY);
    expect(map.leading).toBe(leading);
    expect(map.cells.map((c) => c.day)).toEqual(Array.from({ length: days }, (_, i) => i + 1));
  });

  it('shades, tooltips and today', () => {
    const counts = new Map([
      ['2024-06-01', 1],
      ['2024-06-02', 2],
      ['2024-06-03', 3],
      ['2024-06-04', 7],
      ['2024-05-05', 4],
    ]);
    const map = heatMap(2024, 6, counts, TODAY);
    expect(map.title).toBe('2024年6月');
    expect(map.cells.slice(0, 5).map((c) => [c.date, c.count, c.level, c.tooltip])).toEqual([
      ['2024-06-01', 1, 1, '6/1: 1件'],
      ['2024-06-02', 2, 2, '6/2: 2件'],
      ['2024-06-03', 3, 3, '6/3: 3件'],
      ['2024-06-04', 7, 3, '6/4: 7件'],
      ['2024-06-05', 0, 0, '6/5: 0件'],
    ]);
    expect(map.cells.filter((c) => c.isToday).map((c) => c.day)).toEqual([12]);
    expect(heatMap(2024, 5, counts, TODAY).cells.some((c) => c.isToday)).toBe(false);
  });
});

describe('category controls', () => {
  const name = '<b>読書</b> & 運動';
  it.each<[string, WorkState, string | null, [string, string, string][]]>([
    ['one_shot', 'Working', null, [['log', '記録', `${name}を記録する`]]],
    ['duration', 'NotStarted', null, [['in', '開始', `${name}を開始する`]]],
    ['duration', 'Finished', null, [['in', '開始', `${name}を開始する`]]],
    [
      'duration',
      'Working',
      '計測中',
      [
        ['break', '休憩', `${name}の休憩を開始する`],
        ['out', '終了', `${name}を終了する`],
      ],
    ],
    ['duration', 'OnBreak', '休憩中', [['back', '休憩終了', `${name}の休憩を終了する`]]],
  ])('%s / %s', (category_type, state, badge, buttons) => {
    const controls = categoryControls({ name, category_type }, state);
    expect(controls.badge).toBe(badge);
    expect(controls.buttons.map((b) => [b.action, b.label, b.ariaLabel])).toEqual(buttons);
  });
});

describe('record dialog', () => {
  it.each([
    ['in', '開始'],
    ['break', '休憩開始'],
    ['back', '休憩終了'],
    ['out', '終了'],
    ['log', '記録'],
  ])('%s reads %s in the title and the completion text', (action, label) => {
    expect(clockActionLabel(action)).toBe(label);
    expect(recordDialogTitle('読書', action)).toBe(`読書 - ${label}`);
    expect(completionText('読書', action)).toBe(`読書: ${label}を記録しました`);
  });

  it.each<[string, number | null]>([
    ['', null],
    ['   ', null],
    ['abc', null],
    ['Infinity', null],
    ['0', 0],
    ['12.5', 12.5],
    [' 3 ', 3],
    ['-1', -1],
  ])('value %j parses to %s', (text, value) => {
    expect(parseRecordValue(text)).toBe(value);
  });

  const VALUE = '値は0以上で入力してください。';
  const MEMO = 'メモは255文字以内で入力してください。';
  it.each<[string, string, string, string, string | null]>([
    ['negative one-shot value', 'one_shot', '-1', '', VALUE],
    ['negative fraction', 'one_shot', '-0.5', '', VALUE],
    ['zero', 'one_shot', '0', '', null],
    ['no value', 'one_shot', '', '', null],
    ['duration ignores the value field', 'duration', '-1', '', null],
    ['255 characters', 'duration', '', 'あ'.repeat(255), null],
    ['256 characters', 'duration', '', 'あ'.repeat(256), MEMO],
    ['255 emoji are 255 characters', 'duration', '', '🍣'.repeat(255), null],
    ['256 emoji', 'one_shot', '1', '🍣'.repeat(256), MEMO],
    ['value checked before memo', 'one_shot', '-1', 'x'.repeat(300), VALUE],
  ])('%s', (_, categoryType, valueText, memo, error) => {
    expect(validateRecordInput({ categoryType, valueText, memo })).toBe(error);
  });
});
