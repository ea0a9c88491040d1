import { describe, expect, it } from 'vitest';
import { actionAfterCategoryChange, actionBadgeTone, allowedActions, historyActionLabel } from '../../../src/lib/history/actions';

describe('action labels and badges', () => {
  it.each([
    ['in', '開始', 'green'],
    ['break', '休憩開始', 'orange'],
    ['back', '休憩終了', 'teal'],
    ['out', '終了', 'red'],
    ['log', 'ログ', 'purple'],
    ['OUT', 'OUT', 'grey'],
    ['toString', 'toString', 'grey'],
  ])('%s', (action, label, tone) => {
    expect(historyActionLabel(action)).toBe(label);
    expect(actionBadgeTone(action)).toBe(tone);
  });
});

describe('dialog actions', () => {
  it.each([
    [null, ['in', 'break', 'back', 'out', 'log']],
    ['duration', ['in', 'break', 'back', 'out']],
    ['one_shot', ['log']],
  ])('allowed for %s', (type, expected) => {
    expect(allowedActions(type)).toEqual(expected);
  });

  it.each([
    ['in', 'one_shot', 'log'],
    ['log', 'duration', 'in'],
    ['break', 'duration', 'break'],
    ['log', null, 'log'],
    ['out', null, 'out'],
  ])('%s after switching to %s → %s', (current, type, expected) => {
    expect(actionAfterCategoryChange(current, type)).toBe(expected);
  });
});
