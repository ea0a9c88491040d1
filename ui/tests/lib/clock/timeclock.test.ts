import { describe, expect, it } from 'vitest';
import {
  activityMap,
  categoryControls,
  clockActionLabel,
  completionText,
  currentStreak,
  heatMap,
  localDateText,
  parseRecordValue,
  recordDialogTitle,
  stateForAction,
  stateOf,
  todayStates,
  validateRecordInput,
  weekStrip,
  withRecordedAction,
  type StateRecord,
  type WorkState,
} from '../../../src/lib/clock/timeclock';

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

  it('an unknown category is NotStarted; a recorded action moves a copy of the map', () => {
    const before = new Map<number, WorkState>([[1, 'Working']]);
    const after = withRecordedAction(before, 1, 'break');
    expect(stateOf(before, 1)).toBe('Working');
    expect(stateOf(after, 1)).toBe('OnBreak');
    expect(stateOf(after, 99)).toBe('NotStarted');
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
