import { describe, expect, it } from 'vitest';
import { newRecordArgs, parseValue, recordUpdateArgs, type RecordFormFields } from '../../../src/lib/history/recordForm';

const fields = (changes: Partial<RecordFormFields> = {}): RecordFormFields => ({
  categoryId: 4,
  action: 'break',
  memo: '',
  value: '',
  ...changes,
});

describe('add dialog arguments', () => {
  it.each([
    ['a duration record without memo or value', fields(), 'duration', { action: 'break', categoryId: 4, memo: null, slackUserId: null, value: null }],
    ['a one-shot category always logs', fields({ action: 'in', value: ' 2.5 ', memo: '朝' }), 'one_shot', { action: 'log', categoryId: 4, memo: '朝', slackUserId: null, value: 2.5 }],
    ['a value that is not a number is no value', fields({ value: 'abc' }), 'one_shot', { action: 'log', categoryId: 4, memo: null, slackUserId: null, value: null }],
    ['zero is a value', fields({ value: '0' }), 'one_shot', { action: 'log', categoryId: 4, memo: null, slackUserId: null, value: 0 }],
  ])('%s', (_name, input, type, expected) => {
    expect(newRecordArgs(input, type)).toEqual(expected);
  });

  it('has none while no category is selected', () => {
    expect(newRecordArgs(fields({ categoryId: null }), null)).toBeNull();
  });
});

describe('edit dialog arguments', () => {
  it.each([
    ['no category, empty memo kept as text', fields({ categoryId: null }), { categoryId: null, memo: '', value: null }],
    ['category, memo and value', fields({ memo: 'メモ', value: '12' }), { categoryId: 4, memo: 'メモ', value: 12 }],
  ])('%s', (_name, input, expected) => {
    expect(recordUpdateArgs(9, '2025-12-05T09:05:00+09:00', input)).toEqual({
      id: 9,
      action: 'break',
      datetime: '2025-12-05T09:05:00+09:00',
      ...expected,
    });
  });
});

describe('parseValue', () => {
  it.each([
    [' 12.5 ', 12.5],
    ['0', 0],
    ['.5', 0.5],
    ['-3', -3],
    ['1e3', 1000],
    ['', null],
    ['   ', null],
    ['abc', null],
    ['12abc', null],
    ['0x10', null],
    ['Infinity', null],
    [7, 7],
    [null, null],
  ])('%j → %j', (input, expected) => {
    expect(parseValue(input)).toBe(expected);
  });
});
