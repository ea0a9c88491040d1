import { describe, expect, it } from 'vitest';
import { daysInMonth } from '../../../src/lib/history/calendar';

describe('calendar', () => {
  it.each([
    [2024, 2, 29],
    [2025, 2, 28],
    [2025, 4, 30],
    [2025, 12, 31],
  ])('%i-%i has %i days', (year, month, days) => {
    expect(daysInMonth(year, month)).toBe(days);
  });
});
