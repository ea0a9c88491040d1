import { describe, expect, it } from 'vitest';
import { historyLink, parseHistoryTarget } from '../../../src/lib/history/link';

describe('the link to a day', () => {
  it('leads to the day and reads it back', () => {
    const link = historyLink('2026-11-30');
    expect(link).toBe('/history?year=2026&month=11&day=2026-11-30');
    expect(parseHistoryTarget(link.slice(link.indexOf('?')))).toEqual({ year: 2026, month: 11, day: '2026-11-30' });
  });

  it.each([
    ['', null],
    ['?year=2026&month=13', null],
    ['?year=x&month=2', null],
    ['?year=2026&month=2&day=2026-03-01', { year: 2026, month: 2, day: null }],
    ['?year=2026&month=2&day=<b>', { year: 2026, month: 2, day: null }],
  ])('query %j', (search, expected) => {
    expect(parseHistoryTarget(search)).toEqual(expected);
  });
});
